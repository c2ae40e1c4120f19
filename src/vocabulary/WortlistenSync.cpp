#include "WortlistenSync.h"

#include "core/AppSettings.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QStringList>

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

const QString SyncOrdnerDatei::dateiName = QStringLiteral("velodikt-wortliste.json");

SyncOrdnerDatei::SyncOrdnerDatei(const QString& ordner, QObject* parent)
    : QObject(parent)
    , m_ordner(ordner)
    , m_pfad(QDir(ordner).filePath(dateiName))
{
    m_ruhe.setSingleShot(true);
    m_ruhe.setInterval(100);
    connect(&m_ruhe, &QTimer::timeout, this, &SyncOrdnerDatei::pruefen);
    connect(&m_waechter, &QFileSystemWatcher::directoryChanged, this, [this] { m_ruhe.start(); });
    connect(&m_waechter, &QFileSystemWatcher::fileChanged, this, [this] { m_ruhe.start(); });
    beobachten();
}

void SyncOrdnerDatei::beobachten()
{
    // A file replaced by renaming is a new file: watch it afresh.
    if (!m_waechter.directories().contains(m_ordner) && QFileInfo(m_ordner).isDir())
        m_waechter.addPath(m_ordner);
    if (!m_waechter.files().contains(m_pfad) && QFileInfo::exists(m_pfad))
        m_waechter.addPath(m_pfad);
}

std::optional<QString> SyncOrdnerDatei::lesen()
{
    QFile datei(m_pfad);
    if (!datei.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray inhalt = datei.read(1 << 20);
    QJsonParseError fehler;
    const QJsonDocument dokument = QJsonDocument::fromJson(inhalt, &fehler);
    if (fehler.error != QJsonParseError::NoError || !dokument.isObject()
        || !dokument.object().value(schluessel).isString())
        return std::nullopt;
    m_bekannt = inhalt;
    return dokument.object().value(schluessel).toString();
}

bool SyncOrdnerDatei::vorhanden() const
{
    return QFileInfo::exists(m_pfad);
}

bool SyncOrdnerDatei::schreiben(const QString& liste)
{
    const QByteArray inhalt = QJsonDocument(QJsonObject {{schluessel, liste}}).toJson(QJsonDocument::Indented);
    QSaveFile datei(m_pfad);
    if (!datei.open(QIODevice::WriteOnly) || datei.write(inhalt) != inhalt.size() || !datei.commit()) {
        qCWarning(lcWortliste).noquote()
            << QStringLiteral("Wortliste nicht in den Sync-Ordner geschrieben: %1").arg(datei.errorString());
        return false;
    }
    m_bekannt = inhalt;
    beobachten();
    return true;
}

void SyncOrdnerDatei::pruefen()
{
    beobachten();
    QFile datei(m_pfad);
    if (!datei.open(QIODevice::ReadOnly))
        return;
    const QByteArray inhalt = datei.read(1 << 20);
    if (inhalt == m_bekannt)
        return;
    // Still being written, or not ours to read: a complete file brings another event.
    if (!QJsonDocument::fromJson(inhalt).isObject())
        return;
    Q_EMIT vonAussenGeaendert();
}

WortlistenSync::WortlistenSync(DefaultsStore& defaults, AppSettings& settings, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_settings(settings)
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
    connect(&m_defaults, &DefaultsStore::changed, this, &WortlistenSync::lokalGeaendert);
    ordnerFolgen();
}

QString WortlistenSync::lokal() const
{
    return m_settings.vocabulary();
}

void WortlistenSync::ordnerFolgen()
{
    m_ordner = m_settings.wortlisteOrdner();
    m_datei.reset();
    m_abgeglichen = false;
    const QString ordner = ordnerPfad(m_ordner);
    if (ordner.isEmpty())
        return;
    if (!QFileInfo(ordner).isDir())
        qCWarning(lcWortliste).noquote() << QStringLiteral("Sync-Ordner nicht gefunden: %1").arg(ordner);
    m_datei = std::make_unique<SyncOrdnerDatei>(ordner);
    connect(m_datei.get(), &SyncOrdnerDatei::vonAussenGeaendert, this, &WortlistenSync::vonAussenGeaendert);
    ersterAbgleich();
}

void WortlistenSync::ersterAbgleich()
{
    const QString hier = lokal();
    const std::optional<QString> geteilt = m_datei->lesen();
    if (!geteilt && m_datei->vorhanden()) {
        // Being written by the sync tool, perhaps: merged once it is complete, never overwritten.
        qCInfo(lcWortliste) << "Wortliste im Sync-Ordner noch unvollständig – warte";
        return;
    }
    m_abgeglichen = true;
    if (!geteilt || geteilt->isEmpty()) {
        if (m_datei->schreiben(hier))
            qCInfo(lcWortliste) << "Wortliste nach Sync-Ordner hochgeladen";
        return;
    }
    if (*geteilt == hier)
        return;
    // A computer without a list of its own takes the shared one as it is.
    const QString neu = hier == AppSettings::standardVocabulary() ? *geteilt : vereinigen(hier, *geteilt);
    if (neu != hier)
        m_settings.setVocabulary(neu);
    if (neu != *geteilt)
        m_datei->schreiben(neu);
    qCInfo(lcWortliste) << "Wortliste mit Sync-Ordner zusammengeführt";
}

void WortlistenSync::vonAussenGeaendert()
{
    if (!m_abgeglichen) {
        ersterAbgleich();
        return;
    }
    const std::optional<QString> geteilt = m_datei->lesen();
    if (!geteilt || geteilt->isEmpty() || *geteilt == lokal())
        return;
    // Another computer's list replaces ours as a whole.
    m_settings.setVocabulary(*geteilt);
    qCInfo(lcWortliste) << "Wortliste aus Sync-Ordner übernommen";
}

void WortlistenSync::lokalGeaendert()
{
    if (m_settings.wortlisteOrdner() != m_ordner) {
        ordnerFolgen();
        return;
    }
    if (!m_datei || !m_abgeglichen)
        return;
    const QString hier = lokal();
    const std::optional<QString> geteilt = m_datei->lesen();
    if (geteilt && *geteilt == hier)
        return;
    m_datei->schreiben(hier);
}
