#pragma once

#include "platform/EinstellungsSpeicher.h"

#include <QFileSystemWatcher>
#include <QJsonObject>
#include <QTimer>
#include <chrono>
#include <map>
#include <optional>

// The defaults database as one JSON object in a file the user may edit:
// booleans, strings and string arrays as themselves, bytes as {"base64": "…"}.
// Every write replaces the file atomically; a new file is the user's alone. Edits made from
// outside are picked up by a file watcher. A file that is not a JSON object is moved aside
// (never overwritten) and the store reads as empty; one that turns invalid while the program
// runs gets a moment to settle first, since editors truncate and then write. A value set
// meanwhile is kept and then written on top of what the file holds (or, when it stayed
// invalid, with every value the store holds).
class JsonEinstellungsSpeicher : public EinstellungsSpeicher {
    Q_OBJECT
public:
    explicit JsonEinstellungsSpeicher(
        QString path, std::chrono::milliseconds beruhigung = std::chrono::seconds(1), QObject* parent = nullptr);

    // $XDG_CONFIG_HOME/velodikt/defaults.json
    static QString standardPath();

    QString path() const { return m_path; }

    EinstellungsWert wert(const QString& key) const override;
    bool setzen(const QString& key, const EinstellungsWert& value) override;

private:
    // What the file holds now, without acting on it.
    struct Inhalt {
        enum class Art { fehlt, objekt, ungueltig, unlesbar } art = Art::fehlt;
        QJsonObject werte;
        QByteArray bytes;
        QString grund;
    };
    Inhalt roh() const;
    // The values on disk; an invalid file is moved aside and reads as empty.
    QJsonObject lesen();
    void beiseitelegen(const QString& grund);
    void neuLaden();
    void beobachten();
    bool schreiben(const QJsonObject& werte);
    void nachtragen();
    static void anwenden(QJsonObject& werte, const QString& key, const std::optional<QJsonValue>& wert);

    QString m_path;
    std::chrono::milliseconds m_beruhigung;
    QJsonObject m_werte;
    QFileSystemWatcher m_watcher;
    QTimer m_verzoegerung;
    QTimer m_nachtragen;
    // Values set while the file was invalid, not yet written (none: removed).
    std::map<QString, std::optional<QJsonValue>> m_ausstehend;
    // Invalid contents seen from outside, while they get time to become valid.
    std::optional<QByteArray> m_ungueltig;
};
