/*
 * Keeps a copy of the keyring's mode list in memory and guards the way back. vorladen() reads the
 * list and then the remembered id, and uebernehmen() replaces the whole state in one step.
 * sichern() writes only after a complete load, so an empty list standing for a failed read cannot
 * replace stored modes. Each coroutine holds a QPointer and tests it after waiting on the keyring,
 * since the store may be destroyed meanwhile.
 */
#include "EigeneModiSpeicher.h"

#include "AktiverEigenerModusSpeicher.h"
#include "core/JsonListe.h"
#include "core/Schluesselbund.h"
#include "core/Text.h"

namespace {

// Name and instruction present and within the limits for stored data.
bool passt(const EigenerModus& modus)
{
    const QString n = modus.name.trimmed();
    const QString a = modus.anweisung.trimmed();
    return !n.isEmpty() && Text::zeichenAnzahl(n) <= EigenerModus::maxNameGespeichert && !a.isEmpty()
        && Text::zeichenAnzahl(a) <= EigenerModus::maxAnweisung;
}

// The stored list; nothing when the stored data cannot be read as one.
std::optional<QList<EigenerModus>> ausText(const std::optional<QString>& text)
{
    // A missing or blank item is a valid empty list, not an error; otherwise the first mode could
    // never be saved.
    if (!text || text->trimmed().isEmpty())
        return QList<EigenerModus> {};
    const auto alle = JsonListe::lesen<EigenerModus>(text->toUtf8());
    if (!alle)
        return std::nullopt;

    QList<EigenerModus> gueltig;
    // Invalid entries do not use up a place: with ten stored and the first one blank, the second
    // to ninth are kept.
    for (const EigenerModus& modus : *alle)
        if (passt(modus) && gueltig.size() < EigenerModus::maxAnzahl)
            gueltig.append(modus);
    return gueltig;
}

QString alsText(const QList<EigenerModus>& liste)
{
    return QString::fromUtf8(JsonListe::schreiben(liste));
}

} // namespace

struct EigeneModiSpeicher::Lesung {
    Schluesselbund::Lesung liste;
    std::optional<QString> gemerkt;
};

EigeneModiSpeicher::EigeneModiSpeicher(const Schluesselbund& schluesselbund, QObject* parent)
    : QObject(parent)
    , m_schluesselbund(schluesselbund)
{ }

void EigeneModiSpeicher::uebernehmen(const Lesung& lesung)
{
    const auto liste = ausText(lesung.liste.wert);
    m_bekannte = liste.value_or(QList<EigenerModus> {});
    // A missing text parses as an empty list, so only `fehlgeschlagen` tells a failed read from an
    // item that is not there.
    m_unvollstaendig = lesung.liste.fehlgeschlagen || !liste;
    m_gesperrt = lesung.liste.gesperrt;
    // A remembered text that is no UUID counts as nothing remembered.
    m_gemerkt = lesung.gemerkt ? Text::uuid(*lesung.gemerkt) : std::nullopt;
}

std::optional<EigenerModus> EigeneModiSpeicher::aktiver() const
{
    return AktiverEigenerModusSpeicher::aktiver(m_bekannte, m_gemerkt);
}

QCoro::Task<> EigeneModiSpeicher::vorladen()
{
    // The static coroutine copies the QPointer into its frame; a member coroutine would keep a
    // bare `this` that can dangle.
    return vorladenFuer(this);
}

QCoro::Task<> EigeneModiSpeicher::vorladenFuer(QPointer<EigeneModiSpeicher> self)
{
    const Schluesselbund& schluesselbund = self->m_schluesselbund;
    Lesung lesung;
    lesung.liste = co_await schluesselbund.lesen(SchluesselbundDienst::eigeneModi);
    if (!self)
        co_return;
    // Owners keep the keyring longer than the store: still there while the store is.
    lesung.gemerkt = (co_await self->m_schluesselbund.lesen(SchluesselbundDienst::eigenerModusAktiv)).wert;
    if (self)
        self->uebernehmen(lesung);
}

bool EigeneModiSpeicher::istGueltig(const QList<EigenerModus>& liste)
{
    if (liste.size() > EigenerModus::maxAnzahl)
        return false;
    return std::all_of(liste.begin(), liste.end(), passt);
}

QCoro::Task<bool> EigeneModiSpeicher::sichern(QList<EigenerModus> liste)
{
    return sichernFuer(this, std::move(liste));
}

QCoro::Task<bool> EigeneModiSpeicher::sichernFuer(QPointer<EigeneModiSpeicher> self, QList<EigenerModus> liste)
{
    if (!istGueltig(liste))
        co_return false;
    if (self->m_unvollstaendig) {
        // Still false when this load succeeds: the caller built its list without knowing the
        // stored modes, and must start again from bekannte().
        co_await vorladenFuer(self);
        co_return false;
    }
    const QString text = alsText(liste);
    const bool ok = co_await self->m_schluesselbund.schreiben(text, SchluesselbundDienst::eigeneModi);
    if (!self)
        co_return false;
    if (ok) {
        self->m_gesperrt = false;
        // Taken over only after the write succeeded, so a refused save leaves bekannte() as it
        // was.
        self->m_bekannte = liste;
        co_return true;
    }
    // The write reports only success or failure; reading again tells whether a lock was the
    // reason. The list read here is not used.
    const Schluesselbund::Lesung danach = co_await self->m_schluesselbund.lesen(SchluesselbundDienst::eigeneModi);
    if (self)
        self->m_gesperrt = danach.gesperrt;
    co_return false;
}
