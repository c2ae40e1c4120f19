#include "WortlistenSync.h"

#include "core/AppSettings.h"
#include "platform/Dateien.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>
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
    // A folder deleted and made again (a sync tool setting up anew) is a new folder: while
    // it is missing, the folder above says when it is back.
    const QString darueber = QFileInfo(m_ordner).absolutePath();
    const bool da = QFileInfo(m_ordner).isDir();
    if (std::exchange(m_ordnerDa, da) && !da)
        qCWarning(lcWortliste).noquote() << QStringLiteral(
            "Sync-Ordner verschwunden – Abgleich geht weiter, sobald er wieder da ist: %1")
                                                .arg(m_ordner);
    if (!da) {
        if (!m_waechter.directories().contains(darueber) && QFileInfo(darueber).isDir())
            m_waechter.addPath(darueber);
        return;
    }
    if (m_waechter.directories().contains(darueber))
        m_waechter.removePath(darueber);
    // A file replaced by renaming is a new file: watch it afresh.
    if (!m_waechter.directories().contains(m_ordner))
        m_waechter.addPath(m_ordner);
    if (!m_waechter.files().contains(m_pfad) && QFileInfo::exists(m_pfad))
        m_waechter.addPath(m_pfad);
}

SyncOrdnerDatei::Stand SyncOrdnerDatei::lesen() const
{
    const Dateien::Gelesen gelesen = Dateien::fremdLesen(m_pfad, maxBytes);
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

bool SyncOrdnerDatei::schreiben(const QString& liste, const Stand& grundlage)
{
    const QByteArray inhalt = QJsonDocument(QJsonObject {{schluessel, liste}}).toJson(QJsonDocument::Indented);
    // Another computer's change that came after our read is merged, not overwritten.
    const auto nochGleich = [&] {
        const Dateien::Gelesen jetzt = Dateien::fremdLesen(m_pfad, maxBytes);
        if (grundlage.art == Stand::fehlt)
            return jetzt.art == Dateien::Art::fehlt;
        return jetzt.art == Dateien::Art::inhalt && jetzt.inhalt == grundlage.roh;
    };
    const QString fehler = Dateien::fremdErsetzen(m_pfad, inhalt, nochGleich);
    if (fehler == Dateien::inzwischenGeaendert) {
        qCInfo(lcWortliste) << "Wortliste im Sync-Ordner inzwischen geändert – wird zusammengeführt";
        m_ruhe.start();
        return false;
    }
    if (!fehler.isEmpty()) {
        qCWarning(lcWortliste).noquote()
            << QStringLiteral("Wortliste nicht in den Sync-Ordner geschrieben: %1").arg(fehler);
        return false;
    }
    m_bekannt = inhalt;
    beobachten();
    return true;
}

void SyncOrdnerDatei::pruefen()
{
    beobachten();
    const Stand stand = lesen();
    if (stand.art == Stand::fehlt || (stand.art != Stand::keineDatei && unveraendert(stand)))
        return;
    // Still being written, or not ours to read: a complete file brings another event.
    if (stand.art == Stand::unvollstaendig)
        return;
    Q_EMIT vonAussenGeaendert();
}

QString WortlistenSync::standardVorherOrdner()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/velodikt/wortliste-vorher");
}

WortlistenSync::WortlistenSync(DefaultsStore& defaults, AppSettings& settings, QString vorherOrdner, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_settings(settings)
    , m_vorherOrdner(std::move(vorherOrdner))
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
    setHinweis({});
    const QString ordner = ordnerPfad(m_ordner);
    if (ordner.isEmpty())
        return;
    if (!QFileInfo(ordner).isDir())
        qCWarning(lcWortliste).noquote() << QStringLiteral("Sync-Ordner nicht gefunden: %1").arg(ordner);
    m_datei = std::make_unique<SyncOrdnerDatei>(ordner);
    connect(m_datei.get(), &SyncOrdnerDatei::vonAussenGeaendert, this, &WortlistenSync::vonAussenGeaendert);
    ersterAbgleich();
}

void WortlistenSync::setHinweis(const QString& hinweis)
{
    if (hinweis == m_hinweis)
        return;
    m_hinweis = hinweis;
    Q_EMIT hinweisChanged();
}

std::optional<SyncOrdnerDatei::Stand> WortlistenSync::lesen()
{
    SyncOrdnerDatei::Stand stand = m_datei->lesen();
    if (stand.art == SyncOrdnerDatei::Stand::keineDatei) {
        if (m_hinweis.isEmpty())
            qCWarning(lcWortliste).noquote()
                << QStringLiteral("Keine gewöhnliche Datei im Sync-Ordner, Abgleich pausiert: %1").arg(m_datei->pfad());
        setHinweis(QStringLiteral("Abgleich pausiert: %1 im Ordner ist keine gewöhnliche Datei (z. B. eine "
                                  "Verknüpfung). Bitte dort entfernen.")
                       .arg(SyncOrdnerDatei::dateiName));
        return std::nullopt;
    }
    setHinweis({});
    return stand;
}

bool WortlistenSync::schreiben(const QString& liste, const SyncOrdnerDatei::Stand& grundlage)
{
    if (!m_datei->schreiben(liste, grundlage)) {
        // Not shared: the last list both sides agreed on is still the one we read, so the
        // next look at the file merges ours with whatever came meanwhile.
        m_abgeglichenListe = grundlage.liste;
        // Someone may have put a non-file there since we read.
        lesen();
        return false;
    }
    m_abgeglichenListe = liste;
    return true;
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

void WortlistenSync::ersterAbgleich()
{
    const QString hier = lokal();
    const std::optional<SyncOrdnerDatei::Stand> stand = lesen();
    if (!stand)
        return;
    if (stand->art == SyncOrdnerDatei::Stand::unvollstaendig) {
        // Being written by the sync tool, perhaps: merged once it is complete, never overwritten.
        qCInfo(lcWortliste) << "Wortliste im Sync-Ordner noch unvollständig – warte";
        return;
    }
    const QString geteilt = stand->liste;
    // A list without entries counts as none.
    if (stand->art == SyncOrdnerDatei::Stand::fehlt || vereinigen(geteilt, {}).isEmpty()) {
        m_abgeglichen = true;
        m_abgeglichenListe = hier;
        if (schreiben(hier, *stand))
            qCInfo(lcWortliste) << "Wortliste nach Sync-Ordner hochgeladen";
        return;
    }
    m_abgeglichen = true;
    m_datei->gesehen(*stand);
    m_abgeglichenListe = hier;
    if (geteilt == hier)
        return;
    // A computer without a list of its own takes the shared one as it is.
    const QString neu = hier == AppSettings::standardVocabulary() ? geteilt : vereinigen(hier, geteilt);
    uebernehmen(neu);
    if (neu != geteilt)
        schreiben(neu, *stand);
    qCInfo(lcWortliste) << "Wortliste mit Sync-Ordner zusammengeführt";
}

void WortlistenSync::vonAussenGeaendert()
{
    if (!m_abgeglichen) {
        ersterAbgleich();
        return;
    }
    const std::optional<SyncOrdnerDatei::Stand> stand = lesen();
    if (!stand || stand->art != SyncOrdnerDatei::Stand::lesbar)
        return;
    m_datei->gesehen(*stand);
    const QString geteilt = stand->liste;
    const QString hier = lokal();
    // Emptied or blanked elsewhere: ours stays, and is shared again with its next change.
    if (vereinigen(geteilt, {}).isEmpty() || geteilt == hier)
        return;
    if (hier != m_abgeglichenListe) {
        // Changed here too since the last sync: nothing of either is dropped.
        const QString neu = vereinigen(hier, geteilt);
        uebernehmen(neu);
        if (neu != geteilt)
            schreiben(neu, *stand);
        qCInfo(lcWortliste) << "Wortliste mit Sync-Ordner zusammengeführt";
        return;
    }
    // Another computer's list replaces ours as a whole.
    uebernehmen(geteilt);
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
    // Any other setting changed: nothing to share.
    if (hier == m_abgeglichenListe)
        return;
    const std::optional<SyncOrdnerDatei::Stand> stand = lesen();
    if (!stand || stand->art == SyncOrdnerDatei::Stand::unvollstaendig)
        return;
    if (stand->art == SyncOrdnerDatei::Stand::lesbar && stand->liste == hier) {
        m_datei->gesehen(*stand);
        m_abgeglichenListe = hier;
        return;
    }
    if (stand->art == SyncOrdnerDatei::Stand::fehlt || m_datei->unveraendert(*stand)
        || vereinigen(stand->liste, {}).isEmpty()) {
        schreiben(hier, *stand);
        return;
    }
    // Changed elsewhere without an event reaching us (network folders send none): merged.
    m_datei->gesehen(*stand);
    const QString neu = vereinigen(hier, stand->liste);
    uebernehmen(neu);
    schreiben(neu, *stand);
    qCInfo(lcWortliste) << "Wortliste mit Sync-Ordner zusammengeführt";
}
