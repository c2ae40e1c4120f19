#include "WortlistenSync.h"

#include "core/AppSettings.h"
#include "platform/Log.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <QTimer>

namespace {

const QString schluessel = QStringLiteral("vocabulary");

// The folder as the user wrote it; "~/" is their home.
QString ordnerPfad(const QString& eingabe)
{
    const QString ordner = eingabe.trimmed();
    if (ordner == QStringLiteral("~") || ordner.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + ordner.mid(1);
    return ordner;
}

} // namespace

// The folder's own thread: it watches the folder and reads and writes the file there, one
// call after the other. QFileSystemWatcher looks at each path it is given, and every call on
// a stalled share takes as long as the share.
class SyncOrdnerWache final : public QObject {
    Q_OBJECT
public:
    SyncOrdnerWache(QString ordner, QString pfad)
        : m_ordner(std::move(ordner))
        , m_pfad(std::move(pfad))
    { }

    // On the watch's thread only.
    void beobachten()
    {
        if (!m_waechter) {
            m_waechter = new QFileSystemWatcher(this);
            m_ruhe = new QTimer(this);
            m_ruhe->setSingleShot(true);
            m_ruhe->setInterval(100);
            connect(m_ruhe, &QTimer::timeout, this, [this] {
                beobachten();
                Q_EMIT veraendert();
            });
            connect(m_waechter, &QFileSystemWatcher::directoryChanged, m_ruhe, qOverload<>(&QTimer::start));
            connect(m_waechter, &QFileSystemWatcher::fileChanged, m_ruhe, qOverload<>(&QTimer::start));
        }
        // A folder deleted and made again (a sync tool setting up anew) is a new folder: while
        // it is missing, the folder above says when it is back.
        const QString darueber = QFileInfo(m_ordner).absolutePath();
        const bool da = QFileInfo(m_ordner).isDir();
        const bool vorher = std::exchange(m_ordnerDa, da);
        if (!da && (vorher || m_erstesMal))
            Q_EMIT nichtDa(vorher);
        m_erstesMal = false;
        if (!da) {
            if (!m_waechter->directories().contains(darueber) && QFileInfo(darueber).isDir())
                m_waechter->addPath(darueber);
            return;
        }
        if (m_waechter->directories().contains(darueber))
            m_waechter->removePath(darueber);
        // A file replaced by renaming is a new file: watch it afresh.
        if (!m_waechter->directories().contains(m_ordner))
            m_waechter->addPath(m_ordner);
        if (!m_waechter->files().contains(m_pfad) && QFileInfo::exists(m_pfad))
            m_waechter->addPath(m_pfad);
    }

Q_SIGNALS:
    void veraendert();
    // The folder is not there (at the first look, or no longer).
    void nichtDa(bool verschwunden);

private:
    QString m_ordner;
    QString m_pfad;
    QFileSystemWatcher* m_waechter = nullptr;
    QTimer* m_ruhe = nullptr; // a burst of file events is reported once
    bool m_ordnerDa = false;
    bool m_erstesMal = true;
};

const QString SyncOrdnerDatei::dateiName = QStringLiteral("velodikt-wortliste.json");

SyncOrdnerDatei::SyncOrdnerDatei(const QString& ordner, Leser leser, QObject* parent)
    : QObject(parent)
    , m_pfad(QDir(ordner).filePath(dateiName))
    , m_leser(leser ? std::move(leser) : Leser(&Dateien::fremdLesen))
    , m_faden(new QThread)
    , m_wache(new SyncOrdnerWache(ordner, m_pfad))
{
    m_faden->setObjectName(QStringLiteral("Sync-Ordner"));
    m_wache->moveToThread(m_faden);
    connect(m_faden, &QThread::finished, m_wache, &QObject::deleteLater);
    connect(m_wache, &SyncOrdnerWache::veraendert, this, &SyncOrdnerDatei::veraendert);
    connect(m_wache, &SyncOrdnerWache::nichtDa, this, [ordner](bool verschwunden) {
        if (verschwunden)
            qCWarning(lcWortliste).noquote()
                << QStringLiteral("Sync-Ordner verschwunden – Abgleich geht weiter, sobald er wieder da ist: %1")
                       .arg(ordner);
        else
            qCWarning(lcWortliste).noquote() << QStringLiteral("Sync-Ordner nicht gefunden: %1").arg(ordner);
    });
    m_faden->start();
    beobachten();
}

SyncOrdnerDatei::~SyncOrdnerDatei()
{
    m_faden->quit();
    // Ends at once unless a stalled share holds it: then it goes on its own once it ends.
    if (m_faden->wait(QDeadlineTimer(100))) {
        delete m_faden;
        return;
    }
    connect(m_faden, &QThread::finished, m_faden, &QObject::deleteLater);
    if (m_faden->isFinished())
        m_faden->deleteLater();
}

void SyncOrdnerDatei::beobachten()
{
    QMetaObject::invokeMethod(m_wache, &SyncOrdnerWache::beobachten, Qt::QueuedConnection);
}

SyncOrdnerDatei::Stand SyncOrdnerDatei::auswerten(const Dateien::Gelesen& gelesen)
{
    switch (gelesen.art) {
    case Dateien::Art::fehlt:
        return {};
    case Dateien::Art::keineDatei:
        return {Stand::keineDatei, {}, {}};
    case Dateien::Art::zuGross:
    case Dateien::Art::fehler:
        return {Stand::unvollstaendig, {}, {}};
    case Dateien::Art::inhalt:
        break;
    }
    QJsonParseError fehler;
    const QJsonDocument dokument = QJsonDocument::fromJson(gelesen.inhalt, &fehler);
    if (fehler.error != QJsonParseError::NoError || !dokument.isObject()
        || !dokument.object().value(schluessel).isString())
        return {Stand::unvollstaendig, {}, gelesen.inhalt};
    return {Stand::lesbar, dokument.object().value(schluessel).toString(), gelesen.inhalt};
}

template<typename Arbeit> QFuture<std::invoke_result_t<Arbeit>> SyncOrdnerDatei::aufDemFaden(Arbeit arbeit) const
{
    using Ergebnis = std::invoke_result_t<Arbeit>;
    auto versprechen = std::make_shared<QPromise<Ergebnis>>();
    QFuture<Ergebnis> zukunft = versprechen->future();
    versprechen->start();
    // Only copies go to the thread: this object may be gone when the share answers.
    QMetaObject::invokeMethod(
        m_wache,
        [versprechen, arbeit = std::move(arbeit)] {
            versprechen->addResult(arbeit());
            versprechen->finish();
        },
        Qt::QueuedConnection);
    return zukunft;
}

QCoro::Task<SyncOrdnerDatei::Stand> SyncOrdnerDatei::lesen() const
{
    QFuture<Stand> gelesen = aufDemFaden([leser = m_leser, pfad = m_pfad] { return auswerten(leser(pfad, maxBytes)); });
    co_await gelesen;
    // Dropped unread only when the thread ended first.
    if (gelesen.resultCount() == 0)
        co_return Stand {Stand::unvollstaendig, {}, {}};
    co_return gelesen.result();
}

QCoro::Task<bool> SyncOrdnerDatei::schreiben(QString liste, Stand grundlage)
{
    return schreibenFuer(this, std::move(liste), std::move(grundlage));
}

QCoro::Task<bool> SyncOrdnerDatei::schreibenFuer(QPointer<SyncOrdnerDatei> self, QString liste, Stand grundlage)
{
    const QByteArray inhalt = QJsonDocument(QJsonObject {{schluessel, liste}}).toJson(QJsonDocument::Indented);
    QFuture<QString> geschrieben = self->aufDemFaden(
        [wache = self->m_wache, leser = self->m_leser, pfad = self->m_pfad, inhalt, grundlage = std::move(grundlage)] {
            // Another computer's change that came after our read is merged, not overwritten.
            const auto nochGleich = [&] {
                const Dateien::Gelesen jetzt = leser(pfad, maxBytes);
                if (grundlage.art == Stand::fehlt)
                    return jetzt.art == Dateien::Art::fehlt;
                return jetzt.art == Dateien::Art::inhalt && jetzt.inhalt == grundlage.roh;
            };
            const QString fehler = Dateien::fremdErsetzen(pfad, inhalt, nochGleich);
            // The renamed file is a new one to watch, at once: a change right after ours
            // must not go unseen.
            if (fehler.isEmpty())
                wache->beobachten();
            return fehler;
        });
    co_await geschrieben;
    if (!self || geschrieben.resultCount() == 0)
        co_return false;
    const QString fehler = geschrieben.result();
    if (fehler == Dateien::inzwischenGeaendert) {
        qCInfo(lcWortliste) << "Wortliste im Sync-Ordner inzwischen geändert – wird zusammengeführt";
        Q_EMIT self->veraendert();
        co_return false;
    }
    if (!fehler.isEmpty()) {
        qCWarning(lcWortliste).noquote()
            << QStringLiteral("Wortliste nicht in den Sync-Ordner geschrieben: %1").arg(fehler);
        co_return false;
    }
    self->m_bekannt = inhalt;
    co_return true;
}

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

#include "WortlistenSync.moc"
