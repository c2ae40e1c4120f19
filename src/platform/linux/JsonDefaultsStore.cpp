/*
 * Keeps settings as one JSON object, in memory in m_werte and on disk at m_path. Reads are
 * answered from memory; a write reads the file again, changes one key and replaces the file.
 * Changes on disk reach neuLaden() through the watcher and a short timer, and changed() is emitted
 * only when the content really differs from m_werte. Whoever reads or replaces the file must call
 * beobachten() afterwards, or later edits may go unnoticed.
 */
#include "JsonDefaultsStore.h"

#include "platform/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QString base64Schluessel = QStringLiteral("base64");

// Maps what the store can express and answers DefaultsFremd for the rest: numbers, null, other
// objects, and a whole array as soon as one entry is no string, such as ["a", 1]. A missing key
// arrives as Undefined and becomes monostate.
DefaultsValue ausJson(const QJsonValue& json)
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
                return DefaultsFremd {};
            liste.append(eintrag.toString());
        }
        return liste;
    }
    case QJsonValue::Object: {
        const QJsonObject objekt = json.toObject();
        if (objekt.size() != 1 || !objekt.value(base64Schluessel).isString())
            return DefaultsFremd {};
        // {"base64": "AQI="} gives the bytes 01 02. Without the abort option, invalid characters
        // would be skipped and altered bytes returned.
        const auto bytes = QByteArray::fromBase64Encoding(
            objekt.value(base64Schluessel).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            return DefaultsFremd {};
        return *bytes;
    }
    default:
        return DefaultsFremd {};
    }
}

// The reverse of ausJson(). DefaultsFremd is written as null, which reads back as DefaultsFremd.
QJsonValue nachJson(const DefaultsValue& wert)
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
        QJsonValue operator()(DefaultsFremd) const { return QJsonValue(QJsonValue::Null); }
    };
    return std::visit(Umwandlung {}, wert);
}

// Tries basis, then basis-2, basis-3 and so on until no such file exists.
QString freierName(const QString& basis)
{
    QString name = basis;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = basis + QLatin1Char('-') + QString::number(n);
    return name;
}

} // namespace

JsonDefaultsStore::JsonDefaultsStore(QString path, QObject* parent)
    : DefaultsStore(parent)
    , m_path(std::move(path))
{
    // The folder has to exist before beobachten() can watch it.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_werte = lesen();

    // Editors and our own atomic writes replace the file in several steps; wait until
    // they are done before reading it again.
    m_verzoegerung.setSingleShot(true);
    m_verzoegerung.setInterval(50);
    connect(&m_verzoegerung, &QTimer::timeout, this, &JsonDefaultsStore::neuLaden);
    // Each event restarts the timer: with events at 0, 20 and 40 ms the file is read once, at
    // about 90 ms.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_verzoegerung, qOverload<>(&QTimer::start));
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_verzoegerung, qOverload<>(&QTimer::start));
    beobachten();
}

QString JsonDefaultsStore::standardPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/velodikt/defaults.json");
}

DefaultsValue JsonDefaultsStore::object(const QString& key) const
{
    return ausJson(m_werte.value(key));
}

void JsonDefaultsStore::setObject(const QString& key, const DefaultsValue& value)
{
    // Start from what is on disk, so an outside edit not yet noticed is not overwritten.
    const QJsonObject aufPlatte = lesen();
    QJsonObject neu = aufPlatte;
    if (std::holds_alternative<std::monostate>(value))
        neu.remove(key);
    else
        neu.insert(key, nachJson(value));

    // An unchanged value causes no write, but a missing file is created even then.
    if (neu != aufPlatte || !QFileInfo::exists(m_path)) {
        QSaveFile datei(m_path);
        if (!datei.open(QIODevice::WriteOnly) || datei.write(QJsonDocument(neu).toJson()) == -1 || !datei.commit())
            qCCritical(lcEinstellungen).noquote()
                << QStringLiteral("Einstellungen konnten nicht gespeichert werden (%1): %2")
                       .arg(m_path, datei.errorString());
    }

    // Compared with memory, not with the disk: an outside edit picked up by this write is
    // announced here too. The watcher event that follows then finds nothing new in neuLaden() and
    // stays silent.
    const bool geaendert = neu != m_werte;
    m_werte = neu;
    beobachten();
    if (geaendert)
        Q_EMIT changed();
}

// A missing file reads as empty. One that cannot be opened yields the values in memory, so a
// passing lack of access does not look like deleted settings; in the constructor these are still
// empty.
QJsonObject JsonDefaultsStore::lesen()
{
    QFile datei(m_path);
    if (!datei.exists())
        return {};
    if (!datei.open(QIODevice::ReadOnly)) {
        qCWarning(lcEinstellungen).noquote()
            << QStringLiteral("Einstellungsdatei %1 nicht lesbar: %2").arg(m_path, datei.errorString());
        return m_werte;
    }
    QJsonParseError fehler;
    const QJsonDocument dokument = QJsonDocument::fromJson(datei.readAll(), &fehler);
    datei.close();
    if (fehler.error == QJsonParseError::NoError && dokument.isObject())
        return dokument.object();

    const QString grund
        = fehler.error != QJsonParseError::NoError ? fehler.errorString() : QStringLiteral("kein JSON-Objekt");
    // The time in the name has a resolution of one second; freierName() keeps a second broken file
    // within that second from hitting the first.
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
    return {};
}

void JsonDefaultsStore::neuLaden()
{
    const QJsonObject neu = lesen();
    beobachten();
    if (neu == m_werte)
        return;
    // Assigned before the signal, so that listeners calling object() already see the new values.
    m_werte = neu;
    Q_EMIT changed();
}

// QFileSystemWatcher drops a file once it is renamed or removed, which is how an atomic write
// replaces it, so the file is added again when needed. The watch on the folder reports a file that
// appears later.
void JsonDefaultsStore::beobachten()
{
    const QString ordner = QFileInfo(m_path).absolutePath();
    if (!m_watcher.directories().contains(ordner))
        m_watcher.addPath(ordner);
    if (QFileInfo::exists(m_path) && !m_watcher.files().contains(m_path))
        m_watcher.addPath(m_path);
}
