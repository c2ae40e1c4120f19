#pragma once

#include "platform/DefaultsStore.h"

#include <QFileSystemWatcher>
#include <QJsonObject>
#include <QTimer>

// The defaults database as one JSON object in a file the user may edit:
// booleans, strings and string arrays as themselves, bytes as {"base64": "…"}.
// Every write replaces the file atomically. Edits made from outside are picked up by a
// file watcher. A file that is not a JSON object is moved aside (never overwritten) and
// the store reads as empty.
class JsonDefaultsStore : public DefaultsStore {
    Q_OBJECT
public:
    explicit JsonDefaultsStore(QString path, QObject* parent = nullptr);

    // $XDG_CONFIG_HOME/velodikt/defaults.json
    static QString standardPath();

    QString path() const { return m_path; }

    DefaultsValue object(const QString& key) const override;
    void setObject(const QString& key, const DefaultsValue& value) override;

private:
    QJsonObject lesen();
    void neuLaden();
    void beobachten();

    QString m_path;
    QJsonObject m_werte;
    QFileSystemWatcher m_watcher;
    QTimer m_verzoegerung;
};
