#pragma once

#include <QLocalServer>
#include <QObject>

// One Velodikt per user session: the first start listens on a socket in the runtime
// folder, a later start tells it so and steps back.
class EinzelInstanz : public QObject {
    Q_OBJECT
public:
    explicit EinzelInstanz(QString pfad = standardPfad(), QObject* parent = nullptr);

    static QString standardPfad();

    // What a later start asks of the running one.
    enum class Wunsch { uebersicht, einstellungen };

    // True when this process is the one that runs; false when another already does
    // (it has then been told `wunsch`).
    bool uebernehmen(Wunsch wunsch = Wunsch::uebersicht);

Q_SIGNALS:
    // Someone started Velodikt again while this one runs.
    void erneutGestartet();
    // Someone ran `velodikt settings` while this one runs.
    void einstellungenGewuenscht();

private:
    QString m_pfad;
    QLocalServer m_server;
};
