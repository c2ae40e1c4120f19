/*
 * Keeps settings as one JSON object in memory and in a file, and copes with editors that are
 * caught halfway through writing it. roh() reads and classifies the file without side effects;
 * setzen(), nachtragen(), neuLaden() and lesen() each decide what a missing, unreadable or invalid
 * file means for them. A value set while the file is invalid waits in m_ausstehend until a timer
 * runs nachtragen(). An invalid file found by neuLaden() gets a second look before it is put
 * aside. changed() follows only when m_werte really differs.
 */
#include "JsonEinstellungsSpeicher.h"

#include "platform/Dateien.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

namespace {

const QString base64Schluessel = QStringLiteral("base64");

// A missing key (Undefined) gives monostate. What has no counterpart gives FremderWert: numbers,
// null, an object other than a lone base64 string, or an array with even one entry that is no
// string.
EinstellungsWert ausJson(const QJsonValue& json)
{
    switch (json.type()) {
    case QJsonValue::Undefined:
        return std::monostate {};
    case QJsonValue::Bool:
        return json.toBool();
    case QJsonValue::String:
        return json.toString();
    case QJsonValue::Array: {
        QStringList liste;
        for (const QJsonValue& eintrag : json.toArray()) {
            if (!eintrag.isString())
                return FremderWert {};
            liste.append(eintrag.toString());
        }
        return liste;
    }
    case QJsonValue::Object: {
        const QJsonObject objekt = json.toObject();
        if (objekt.size() != 1 || !objekt.value(base64Schluessel).isString())
            return FremderWert {};
        // Strict decoding: by default Qt skips invalid characters and would return altered bytes.
        const auto bytes = QByteArray::fromBase64Encoding(
            objekt.value(base64Schluessel).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            return FremderWert {};
        return *bytes;
    }
    default:
        return FremderWert {};
    }
}

// The reverse of ausJson(); FremderWert becomes null, which reads back as FremderWert.
QJsonValue nachJson(const EinstellungsWert& wert)
{
    struct Umwandlung {
        QJsonValue operator()(std::monostate) const { return QJsonValue(QJsonValue::Undefined); }
        QJsonValue operator()(bool b) const { return b; }
        QJsonValue operator()(const QString& s) const { return s; }
        QJsonValue operator()(const QStringList& l) const { return QJsonArray::fromStringList(l); }
        QJsonValue operator()(const QByteArray& b) const
        {
            return QJsonObject {{base64Schluessel, QString::fromLatin1(b.toBase64())}};
        }
        QJsonValue operator()(FremderWert) const { return QJsonValue(QJsonValue::Null); }
    };
    return std::visit(Umwandlung {}, wert);
}

// With basis and basis-2 both taken, the result is basis-3.
QString freierName(const QString& basis)
{
    QString name = basis;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = basis + QLatin1Char('-') + QString::number(n);
    return name;
}

} // namespace

JsonEinstellungsSpeicher::JsonEinstellungsSpeicher(QString path, std::chrono::milliseconds beruhigung, QObject* parent)
    : EinstellungsSpeicher(parent)
    , m_path(std::move(path))
    , m_beruhigung(beruhigung)
{
    Dateien::privaterOrdner(QFileInfo(m_path).absolutePath());
    // Read before the watcher is set up. An invalid file is put aside at once here, without the
    // second look that neuLaden() grants.
    m_werte = lesen();
    m_nachtragen.setSingleShot(true);
    connect(&m_nachtragen, &QTimer::timeout, this, &JsonEinstellungsSpeicher::nachtragen);

    // Editors and our own atomic writes replace the file in several steps; wait until
    // they are done before reading it again.
    m_verzoegerung.setSingleShot(true);
    connect(&m_verzoegerung, &QTimer::timeout, this, &JsonEinstellungsSpeicher::neuLaden);
    // The 50 ms are passed on every start because neuLaden() starts the same timer with
    // m_beruhigung, and QTimer keeps the last interval given.
    const auto bald = [this] { m_verzoegerung.start(std::chrono::milliseconds(50)); };
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, bald);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, bald);
    beobachten();
}

QString JsonEinstellungsSpeicher::standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/velodikt/defaults.json");
}

// Answers from memory only. Values still waiting to be written are included, since setzen()
// applies them to m_werte at once.
EinstellungsWert JsonEinstellungsSpeicher::wert(const QString& key) const
{
    return ausJson(m_werte.value(key));
}

// True means the value was taken, either written or queued for nachtragen(); false means that
// writing failed and memory is unchanged.
bool JsonEinstellungsSpeicher::setzen(const QString& key, const EinstellungsWert& value)
{
    // nullopt stands for removing the key, in the queue as well as in anwenden().
    const std::optional<QJsonValue> wert
        = std::holds_alternative<std::monostate>(value) ? std::nullopt : std::optional(nachJson(value));
    const Inhalt inhalt = roh();
    // An editor may be between truncating and writing the file: the value is kept, and
    // written on top of what the file holds once it has settled.
    if (inhalt.art == Inhalt::Art::ungueltig || !m_ausstehend.empty()) {
        // Once something waits, later values queue up too, even if the file is valid again, so
        // that an older value cannot overwrite a newer one. Each key keeps only its last value.
        m_ausstehend.insert_or_assign(key, wert);
        // Not restarted by further values: with a settle time of 1000 ms, values set at 0 and 300
        // ms are both written at about 1000 ms, and constant setting cannot put off the write
        // forever.
        if (!m_nachtragen.isActive())
            m_nachtragen.start(m_beruhigung);
        const QJsonObject vorher = m_werte;
        anwenden(m_werte, key, wert);
        if (m_werte != vorher)
            Q_EMIT changed();
        return true;
    }
    // Start from what is on disk, so an outside edit not yet noticed is not overwritten: the
    // file as read once above (a second read could meet an editor's truncation and take
    // that for a broken file).
    QJsonObject aufPlatte;
    // A missing file leaves aufPlatte empty, so the new file holds just this key. The invalid case
    // was handled above and is listed only to complete the switch.
    switch (inhalt.art) {
    case Inhalt::Art::objekt:
        aufPlatte = inhalt.werte;
        break;
    case Inhalt::Art::unlesbar:
        qCWarning(lcEinstellungen).noquote()
            << QStringLiteral("Einstellungsdatei %1 nicht lesbar: %2").arg(m_path, inhalt.grund);
        // With the disk content unknown, the values in memory are the base; starting from empty
        // would drop all other keys.
        aufPlatte = m_werte;
        break;
    case Inhalt::Art::fehlt:
    case Inhalt::Art::ungueltig:
        break;
    }
    QJsonObject neu = aufPlatte;
    anwenden(neu, key, wert);

    if (neu != aufPlatte || !QFileInfo::exists(m_path)) {
        if (!schreiben(neu)) {
            // Nothing changed: readers keep seeing what is stored.
            beobachten();
            return false;
        }
    }

    // Measured against memory, so an outside edit merged in by this call is announced as well.
    const bool geaendert = neu != m_werte;
    m_werte = neu;
    beobachten();
    if (geaendert)
        Q_EMIT changed();
    return true;
}

void JsonEinstellungsSpeicher::anwenden(QJsonObject& werte, const QString& key, const std::optional<QJsonValue>& wert)
{
    if (wert)
        werte.insert(key, *wert);
    else
        werte.remove(key);
}

// An empty string from privatSchreiben() means success. Callers have to call beobachten()
// afterwards, because replacing the file can end its watch.
bool JsonEinstellungsSpeicher::schreiben(const QJsonObject& werte)
{
    Dateien::privaterOrdner(QFileInfo(m_path).absolutePath());
    const QString fehler = Dateien::privatSchreiben(m_path, QJsonDocument(werte).toJson());
    if (fehler.isEmpty())
        return true;
    qCCritical(lcEinstellungen).noquote()
        << QStringLiteral("Einstellungen konnten nicht gespeichert werden (%1): %2").arg(m_path, fehler);
    return false;
}

// Runs one settle time after the first value was queued and writes the queue on top of the file.
// With a=1 in memory, b=2 waiting and a file that has settled to a=5, the result is a=5 and b=2.
void JsonEinstellungsSpeicher::nachtragen()
{
    const Inhalt inhalt = roh();
    QJsonObject neu;
    switch (inhalt.art) {
    case Inhalt::Art::objekt:
        // The file is valid again, so bytes remembered by neuLaden() must not count as a first
        // look at a later invalid state.
        m_ungueltig.reset();
        neu = inhalt.werte;
        break;
    case Inhalt::Art::ungueltig:
        // Still invalid after the settle time: kept aside, and everything we hold written.
        beiseitelegen(inhalt.grund);
        [[fallthrough]];
    case Inhalt::Art::fehlt:
    case Inhalt::Art::unlesbar:
        neu = m_werte;
        break;
    }
    // Emptying the queue along with the loop lets later calls of setzen() write directly again.
    for (const auto& [key, wert] : std::exchange(m_ausstehend, {}))
        anwenden(neu, key, wert);
    if (!schreiben(neu))
        neu = m_werte;
    beobachten();
    // The queued values are in m_werte already, so a signal follows only if the file brought other
    // changes.
    if (neu == m_werte)
        return;
    m_werte = neu;
    Q_EMIT changed();
}

// Neither logs nor renames, so it can be called before it is decided what to do. For a missing
// file the fresh Inhalt is returned as it is, which the callers see as fehlt.
JsonEinstellungsSpeicher::Inhalt JsonEinstellungsSpeicher::roh() const
{
    Inhalt inhalt;
    QFile datei(m_path);
    if (!datei.exists())
        return inhalt;
    if (!datei.open(QIODevice::ReadOnly)) {
        inhalt.art = Inhalt::Art::unlesbar;
        inhalt.grund = datei.errorString();
        return inhalt;
    }
    // The raw bytes are kept along with the result: neuLaden() compares them to tell whether an
    // invalid file is still changing.
    inhalt.bytes = datei.readAll();
    QJsonParseError fehler;
    const QJsonDocument dokument = QJsonDocument::fromJson(inhalt.bytes, &fehler);
    if (fehler.error == QJsonParseError::NoError && dokument.isObject()) {
        inhalt.art = Inhalt::Art::objekt;
        inhalt.werte = dokument.object();
        return inhalt;
    }
    // An empty file ends up here too, since it is not valid JSON; that is what a file just
    // truncated by an editor looks like.
    inhalt.art = Inhalt::Art::ungueltig;
    inhalt.grund = fehler.error != QJsonParseError::NoError ? fehler.errorString() : QStringLiteral("kein JSON-Objekt");
    return inhalt;
}

// The first read, for the constructor. There are no earlier values then, so an unreadable file
// yields the still empty m_werte.
QJsonObject JsonEinstellungsSpeicher::lesen()
{
    const Inhalt inhalt = roh();
    switch (inhalt.art) {
    case Inhalt::Art::fehlt:
        return {};
    case Inhalt::Art::objekt:
        return inhalt.werte;
    case Inhalt::Art::unlesbar:
        qCWarning(lcEinstellungen).noquote()
            << QStringLiteral("Einstellungsdatei %1 nicht lesbar: %2").arg(m_path, inhalt.grund);
        return m_werte;
    case Inhalt::Art::ungueltig:
        beiseitelegen(inhalt.grund);
        return {};
    }
    return {};
}

void JsonEinstellungsSpeicher::beiseitelegen(const QString& grund)
{
    // Forgotten here, so that the next invalid file gets its own second look even if its bytes are
    // the same.
    m_ungueltig.reset();
    const QString beiseite = freierName(
        m_path + QStringLiteral(".broken-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    if (QFile::rename(m_path, beiseite))
        qCWarning(lcEinstellungen).noquote() << QStringLiteral(
            "Einstellungsdatei %1 ist ungültig (%2) – beiseitegelegt als %3, es gelten die Standardwerte")
                                                    .arg(m_path, grund, beiseite);
    else
        qCCritical(lcEinstellungen).noquote()
            << QStringLiteral("Einstellungsdatei %1 ist ungültig (%2) und ließ sich nicht beiseitelegen")
                   .arg(m_path, grund);
}

void JsonEinstellungsSpeicher::neuLaden()
{
    // Values still to be written are merged with the file when their turn comes.
    if (!m_ausstehend.empty()) {
        // Only the watch is renewed; nachtragen() reads the file itself.
        beobachten();
        return;
    }
    const Inhalt inhalt = roh();
    QJsonObject neu;
    switch (inhalt.art) {
    case Inhalt::Art::fehlt:
        m_ungueltig.reset();
        break;
    case Inhalt::Art::objekt:
        m_ungueltig.reset();
        neu = inhalt.werte;
        break;
    case Inhalt::Art::unlesbar:
        qCWarning(lcEinstellungen).noquote()
            << QStringLiteral("Einstellungsdatei %1 nicht lesbar: %2").arg(m_path, inhalt.grund);
        // The values so far stay and nothing is announced.
        beobachten();
        return;
    case Inhalt::Art::ungueltig:
        // Half written (an editor truncates, then writes): the values so far stay, and the
        // file is looked at again. Only what stays invalid is put aside.
        if (m_ungueltig != inhalt.bytes) {
            // The first look at an empty file stores its bytes and waits. If the next look finds
            // the same bytes, the file is put aside; if they differ but are still invalid, the
            // wait starts over.
            m_ungueltig = inhalt.bytes;
            qCInfo(lcEinstellungen).noquote()
                << QStringLiteral("Einstellungsdatei %1 ist gerade unvollständig – lese gleich noch einmal")
                       .arg(m_path);
            beobachten();
            m_verzoegerung.start(m_beruhigung);
            return;
        }
        // neu stays empty after this, so the settings fall back to an empty store.
        beiseitelegen(inhalt.grund);
        break;
    }
    beobachten();
    if (neu == m_werte)
        return;
    // Set before the signal, because listeners read through wert().
    m_werte = neu;
    qCInfo(lcEinstellungen).noquote() << QStringLiteral("Einstellungen neu gelesen: %1").arg(m_path);
    Q_EMIT changed();
}
// Called after reads and writes alike: QFileSystemWatcher loses a file that is renamed or removed,
// and the folder watch is what notices its return.
void JsonEinstellungsSpeicher::beobachten()
{
    const QString ordner = QFileInfo(m_path).absolutePath();
    if (!m_watcher.directories().contains(ordner))
        m_watcher.addPath(ordner);
    if (QFileInfo::exists(m_path) && !m_watcher.files().contains(m_path))
        m_watcher.addPath(m_path);
}
