#include "WortlistenSync.h"

#include "core/AppSettings.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

namespace {

// The folder as the user wrote it; "~/" is their home.
QString ordnerPfad(const QString& eingabe)
{
    const QString ordner = eingabe.trimmed();
    if (ordner == QStringLiteral("~") || ordner.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + ordner.mid(1);
    return ordner;
}

} // namespace

QString WortlistenSync::standardVorherOrdner()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/velodikt/wortliste-vorher");
}

WortlistenSync::WortlistenSync(EinstellungsSpeicher& speicher, AppSettings& settings, QString vorherOrdner,
    SyncOrdnerDatei::Leser leser, QObject* parent)
    : QObject(parent)
    , m_speicher(speicher)
    , m_settings(settings)
    , m_vorherOrdner(std::move(vorherOrdner))
    , m_leser(std::move(leser))
{ }

WortlistenSync::~WortlistenSync() = default;

QString WortlistenSync::vereinigen(const QString& a, const QString& b)
{
    QSet<QString> gesehen;
    QStringList behalten;
    const QString beide = a + QLatin1Char(',') + b;
    for (const QString& stueck : beide.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString eintrag = stueck.trimmed();
        if (eintrag.isEmpty() || gesehen.contains(eintrag.toLower()))
            continue;
        gesehen.insert(eintrag.toLower());
        behalten << eintrag;
    }
    return behalten.join(QStringLiteral(", "));
}

void WortlistenSync::start()
{
    if (std::exchange(m_gestartet, true))
        return;
    connect(&m_speicher, &EinstellungsSpeicher::changed, this, &WortlistenSync::lokalGeaendert);
    ordnerFolgen();
}

QString WortlistenSync::lokal() const
{
    return m_settings.vocabulary();
}

void WortlistenSync::ordnerFolgen()
{
    m_ordner = m_settings.wortlisteOrdner();
    // A look still under way at the old folder ends at its next step.
    m_datei.reset();
    m_abgeglichen = false;
    m_ersterWartet = m_aussenWartet = m_lokalWartet = false;
    if (std::exchange(m_laeuft, false))
        Q_EMIT beschaeftigtChanged();
    setHinweis({});
    const QString ordner = ordnerPfad(m_ordner);
    if (ordner.isEmpty())
        return;
    m_datei = std::make_shared<SyncOrdnerDatei>(ordner, m_leser);
    connect(m_datei.get(), &SyncOrdnerDatei::veraendert, this, [this] {
        m_aussenWartet = true;
        anstossen();
    });
    m_ersterWartet = true;
    anstossen();
}

void WortlistenSync::lokalGeaendert()
{
    if (m_settings.wortlisteOrdner() != m_ordner) {
        ordnerFolgen();
        return;
    }
    // Any other setting changed: nothing to share.
    if (!m_datei || lokal() == m_abgeglichenListe)
        return;
    m_lokalWartet = true;
    anstossen();
}

void WortlistenSync::anstossen()
{
    if (m_laeuft || !m_datei)
        return;
    m_laeuft = true;
    Q_EMIT beschaeftigtChanged();
    abarbeiten(this, m_datei);
}

QCoro::Task<> WortlistenSync::abarbeiten(QPointer<WortlistenSync> self, std::shared_ptr<SyncOrdnerDatei> datei)
{
    while (nochDabei(self, datei) && (self->m_ersterWartet || self->m_aussenWartet || self->m_lokalWartet)) {
        if (std::exchange(self->m_ersterWartet, false)) {
            self->m_aussenWartet = self->m_lokalWartet = false;
            co_await ersterAbgleich(self, datei);
        } else if (std::exchange(self->m_aussenWartet, false)) {
            co_await vonAussen(self, datei);
        } else {
            self->m_lokalWartet = false;
            co_await teilen(self, datei);
        }
    }
    // Another folder has a run of its own, which a stalled old one never holds up.
    if (!nochDabei(self, datei))
        co_return;
    self->m_laeuft = false;
    Q_EMIT self->beschaeftigtChanged();
}

bool WortlistenSync::nochDabei(const QPointer<WortlistenSync>& self, const std::shared_ptr<SyncOrdnerDatei>& datei)
{
    return self && self->m_datei == datei;
}

void WortlistenSync::setHinweis(const QString& hinweis)
{
    if (hinweis == m_hinweis)
        return;
    m_hinweis = hinweis;
    Q_EMIT hinweisChanged();
}

QCoro::Task<std::optional<SyncOrdnerDatei::Stand>> WortlistenSync::lesen(
    QPointer<WortlistenSync> self, std::shared_ptr<SyncOrdnerDatei> datei)
{
    Stand stand = co_await datei->lesen();
    if (!nochDabei(self, datei) || !self->pruefen(stand))
        co_return std::nullopt;
    co_return stand;
}

bool WortlistenSync::pruefen(const Stand& stand)
{
    if (stand.art == Stand::keineDatei) {
        if (m_hinweis.isEmpty())
            qCWarning(lcWortliste).noquote()
                << QStringLiteral("Keine gewöhnliche Datei im Sync-Ordner, Abgleich pausiert: %1").arg(m_datei->pfad());
        setHinweis(QStringLiteral("Abgleich pausiert: %1 im Ordner ist keine gewöhnliche Datei (z. B. eine "
                                  "Verknüpfung). Bitte dort entfernen.")
                       .arg(SyncOrdnerDatei::dateiName));
        return false;
    }
    setHinweis({});
    return true;
}

QCoro::Task<bool> WortlistenSync::schreiben(
    QPointer<WortlistenSync> self, std::shared_ptr<SyncOrdnerDatei> datei, QString liste, Stand grundlage)
{
    const bool geschrieben = co_await datei->schreiben(liste, grundlage);
    if (!nochDabei(self, datei))
        co_return false;
    if (!geschrieben) {
        // Not shared: the last list both sides agreed on is still the one we read, so the
        // next look at the file merges ours with whatever came meanwhile.
        self->m_abgeglichenListe = grundlage.liste;
        // Someone may have put a non-file there since we read.
        co_await lesen(self, datei);
        co_return false;
    }
    self->m_abgeglichenListe = liste;
    co_return true;
}

void WortlistenSync::uebernehmen(const QString& liste)
{
    const QString hier = lokal();
    if (liste == hier)
        return;
    vorherBehalten(hier);
    // Set first: the change this makes comes back through lokalGeaendert.
    m_abgeglichenListe = liste;
    m_settings.setVocabulary(liste);
}

void WortlistenSync::vorherBehalten(const QString& liste)
{
    if (m_vorherOrdner.isEmpty() || liste.trimmed().isEmpty())
        return;
    if (!Dateien::privaterOrdner(m_vorherOrdner)) {
        qCWarning(lcWortliste).noquote() << QStringLiteral("Ordner nicht angelegt: %1").arg(m_vorherOrdner);
        return;
    }
    const QDir ordner(m_vorherOrdner);
    // Names sort by time; two in the same millisecond get the next number.
    const QString zeit = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    QString name;
    for (int n = 0; name.isEmpty() || QFileInfo::exists(ordner.filePath(name)); ++n)
        name = QStringLiteral("wortliste-%1-%2.txt").arg(zeit).arg(n, 2, 10, QLatin1Char('0'));
    const QString fehler = Dateien::privatSchreiben(ordner.filePath(name), liste.toUtf8() + '\n');
    if (!fehler.isEmpty()) {
        qCWarning(lcWortliste).noquote() << QStringLiteral("Vorige Wortliste nicht gesichert: %1").arg(fehler);
        return;
    }
    QStringList alle = ordner.entryList({QStringLiteral("wortliste-*.txt")}, QDir::Files, QDir::Name);
    while (alle.size() > vorherAnzahl)
        QFile::remove(ordner.filePath(alle.takeFirst()));
}

QCoro::Task<> WortlistenSync::ersterAbgleich(QPointer<WortlistenSync> self, std::shared_ptr<SyncOrdnerDatei> datei)
{
    const std::optional<Stand> stand = co_await lesen(self, datei);
    if (stand)
        co_await abgleichen(self, datei, *stand);
}

QCoro::Task<> WortlistenSync::abgleichen(
    QPointer<WortlistenSync> self, std::shared_ptr<SyncOrdnerDatei> datei, Stand stand)
{
    if (stand.art == Stand::unvollstaendig) {
        // Being written by the sync tool, perhaps: merged once it is complete, never overwritten.
        qCInfo(lcWortliste) << "Wortliste im Sync-Ordner noch unvollständig – warte";
        co_return;
    }
    const QString hier = self->lokal();
    const QString geteilt = stand.liste;
    self->m_abgeglichen = true;
    self->m_abgeglichenListe = hier;
    // A list without entries counts as none.
    if (stand.art == Stand::fehlt || vereinigen(geteilt, {}).isEmpty()) {
        if (co_await schreiben(self, datei, hier, stand))
            qCInfo(lcWortliste) << "Wortliste nach Sync-Ordner hochgeladen";
        co_return;
    }
    datei->gesehen(stand);
    if (geteilt == hier)
        co_return;
    // A computer without a list of its own takes the shared one as it is.
    const QString neu = hier == AppSettings::standardVocabulary() ? geteilt : vereinigen(hier, geteilt);
    self->uebernehmen(neu);
    if (neu != geteilt)
        co_await schreiben(self, datei, neu, stand);
    qCInfo(lcWortliste) << "Wortliste mit Sync-Ordner zusammengeführt";
}

QCoro::Task<> WortlistenSync::vonAussen(QPointer<WortlistenSync> self, std::shared_ptr<SyncOrdnerDatei> datei)
{
    const std::optional<Stand> stand = co_await lesen(self, datei);
    // Gone, or still being written: a complete file brings another event. Our own writing is
    // no news either.
    if (!stand || stand->art == Stand::fehlt || stand->art == Stand::unvollstaendig || datei->unveraendert(*stand))
        co_return;
    if (!self->m_abgeglichen) {
        co_await abgleichen(self, datei, *stand);
        co_return;
    }
    datei->gesehen(*stand);
    const QString geteilt = stand->liste;
    const QString hier = self->lokal();
    // Emptied or blanked elsewhere: ours stays, and is shared again with its next change.
    if (vereinigen(geteilt, {}).isEmpty() || geteilt == hier)
        co_return;
    if (hier != self->m_abgeglichenListe) {
        // Changed here too since the last sync: nothing of either is dropped.
        const QString neu = vereinigen(hier, geteilt);
        self->uebernehmen(neu);
        if (neu != geteilt)
            co_await schreiben(self, datei, neu, *stand);
        qCInfo(lcWortliste) << "Wortliste mit Sync-Ordner zusammengeführt";
        co_return;
    }
    // Another computer's list replaces ours as a whole.
    self->uebernehmen(geteilt);
    qCInfo(lcWortliste) << "Wortliste aus Sync-Ordner übernommen";
}

QCoro::Task<> WortlistenSync::teilen(QPointer<WortlistenSync> self, std::shared_ptr<SyncOrdnerDatei> datei)
{
    if (!self->m_abgeglichen || self->lokal() == self->m_abgeglichenListe)
        co_return;
    const std::optional<Stand> stand = co_await lesen(self, datei);
    if (!stand || stand->art == Stand::unvollstaendig)
        co_return;
    // Read after the file: what the user changed meanwhile is shared too.
    const QString hier = self->lokal();
    if (stand->art == Stand::lesbar && stand->liste == hier) {
        datei->gesehen(*stand);
        self->m_abgeglichenListe = hier;
        co_return;
    }
    if (stand->art == Stand::fehlt || datei->unveraendert(*stand) || vereinigen(stand->liste, {}).isEmpty()) {
        co_await schreiben(self, datei, hier, *stand);
        co_return;
    }
    // Changed elsewhere without an event reaching us (network folders send none): merged.
    datei->gesehen(*stand);
    const QString neu = vereinigen(hier, stand->liste);
    self->uebernehmen(neu);
    co_await schreiben(self, datei, neu, *stand);
    qCInfo(lcWortliste) << "Wortliste mit Sync-Ordner zusammengeführt";
}
