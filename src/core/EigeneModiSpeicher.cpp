#include "EigeneModiSpeicher.h"

#include "KeychainHelper.h"
#include "Text.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Name and instruction present and within the limits for stored data.
bool passt(const EigenerModus& modus)
{
    const QString n = modus.name.trimmed();
    const QString a = modus.anweisung.trimmed();
    return !n.isEmpty() && Text::zeichenAnzahl(n) <= EigenerModus::maxNameGespeichert && !a.isEmpty()
        && Text::zeichenAnzahl(a) <= EigenerModus::maxAnweisung;
}

} // namespace

QList<EigenerModus> EigeneModiSpeicher::laden()
{
    const auto text = KeychainHelper::read(KeychainService::eigeneModi);
    if (!text)
        return {};
    QJsonParseError fehler;
    const QJsonDocument dokument = QJsonDocument::fromJson(text->toUtf8(), &fehler);
    if (fehler.error != QJsonParseError::NoError || !dokument.isArray())
        return {};

    QList<EigenerModus> alle;
    for (const QJsonValue& eintrag : dokument.array()) {
        auto modus = EigenerModus::fromJson(eintrag);
        if (!modus)
            return {};
        alle.append(*modus);
    }

    QList<EigenerModus> gueltig;
    for (const EigenerModus& modus : alle)
        if (passt(modus) && gueltig.size() < EigenerModus::maxAnzahl)
            gueltig.append(modus);
    return gueltig;
}

bool EigeneModiSpeicher::istGueltig(const QList<EigenerModus>& liste)
{
    if (liste.size() > EigenerModus::maxAnzahl)
        return false;
    return std::all_of(liste.begin(), liste.end(), passt);
}

bool EigeneModiSpeicher::speichern(const QList<EigenerModus>& liste)
{
    if (!istGueltig(liste))
        return false;
    QJsonArray array;
    for (const EigenerModus& modus : liste)
        array.append(modus.toJson());
    const QString text = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    return KeychainHelper::save(text, KeychainService::eigeneModi);
}
