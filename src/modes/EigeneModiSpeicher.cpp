#include "EigeneModiSpeicher.h"

#include "core/JsonListe.h"
#include "core/Schluesselbund.h"
#include "core/Text.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Name and instruction present and within the limits for stored data.
bool passt(const EigenerModus& modus)
{
    const QString n = modus.name.trimmed();
    const QString a = modus.anweisung.trimmed();
    return !n.isEmpty() && Text::zeichenAnzahl(n) <= EigenerModus::maxNameGespeichert && !a.isEmpty()
        && Text::zeichenAnzahl(a) <= EigenerModus::maxAnweisung;
}

QList<EigenerModus> ausText(const std::optional<QString>& text)
{
    if (!text)
        return {};
    const auto alle = JsonListe::lesen<EigenerModus>(text->toUtf8());
    if (!alle)
        return {};

    QList<EigenerModus> gueltig;
    for (const EigenerModus& modus : *alle)
        if (passt(modus) && gueltig.size() < EigenerModus::maxAnzahl)
            gueltig.append(modus);
    return gueltig;
}

// Touched on the GUI thread only.
QList<EigenerModus> bekannteListe;
// The known list came from a locked keyring, so it is not the stored one: a list built on
// it must not be written over the user's modes.
bool bekannteUnvollstaendig = false;
bool zuletztGesperrt = false;

void uebernehmen(const Schluesselbund::Lesung& lesung)
{
    bekannteListe = ausText(lesung.wert);
    bekannteUnvollstaendig = lesung.gesperrt;
    zuletztGesperrt = lesung.gesperrt;
}

struct Gesichert {
    bool ok = false;
    bool gesperrt = false;
};

Gesichert schreiben(const QList<EigenerModus>& liste)
{
    const QString text = QString::fromUtf8(JsonListe::schreiben(liste));
    if (Schluesselbund::save(text, SchluesselbundDienst::eigeneModi))
        return {true, false};
    return {false, Schluesselbund::lies(SchluesselbundDienst::eigeneModi).gesperrt};
}

} // namespace

QList<EigenerModus> EigeneModiSpeicher::laden()
{
    uebernehmen(Schluesselbund::lies(SchluesselbundDienst::eigeneModi));
    return bekannteListe;
}

QList<EigenerModus> EigeneModiSpeicher::bekannte()
{
    return bekannteListe;
}

QCoro::Task<> EigeneModiSpeicher::vorladen()
{
    uebernehmen(co_await Schluesselbund::abfragen(SchluesselbundDienst::eigeneModi));
}

bool EigeneModiSpeicher::gesperrt()
{
    return zuletztGesperrt;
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
    if (bekannteUnvollstaendig) {
        // Whatever the keyring says now, `liste` was made without the stored modes.
        uebernehmen(Schluesselbund::lies(SchluesselbundDienst::eigeneModi));
        return false;
    }
    const Gesichert gesichert = schreiben(liste);
    zuletztGesperrt = gesichert.gesperrt;
    if (gesichert.ok)
        bekannteListe = liste;
    return gesichert.ok;
}

QCoro::Task<bool> EigeneModiSpeicher::sichern(QList<EigenerModus> liste)
{
    if (!istGueltig(liste))
        co_return false;
    if (bekannteUnvollstaendig) {
        uebernehmen(co_await Schluesselbund::abfragen(SchluesselbundDienst::eigeneModi));
        co_return false;
    }
    QFuture<Gesichert> gesichert = QtConcurrent::run([liste] { return schreiben(liste); });
    co_await gesichert;
    zuletztGesperrt = gesichert.result().gesperrt;
    if (!gesichert.result().ok)
        co_return false;
    bekannteListe = liste;
    co_return true;
}
