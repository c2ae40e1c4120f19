#include "SyncOrdnerDatei.h"

#include "platform/Log.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QThread>
#include <QTimer>

namespace {
const QString schluessel = QStringLiteral("vocabulary");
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

#include "SyncOrdnerDatei.moc"
