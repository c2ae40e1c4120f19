#pragma once

#include <QLocalServer>
#include <QObject>
#include <optional>
#include <unistd.h>

// One Velodikt per user session: the first start listens on a socket in the runtime
// folder, a later start tells it so and steps back. `velodikt ptt …` reaches the running
// one the same way.
class EinzelInstanz : public QObject {
    Q_OBJECT
public:
    // Only `benutzer` (the session's user) may reach it.
    explicit EinzelInstanz(QString pfad = standardPfad(), uid_t benutzer = ::getuid(), QObject* parent = nullptr);

    static QString standardPfad();

    // What a later start asks of the running one.
    enum class Wunsch { uebersicht, einstellungen };

    // True when this process is the one that runs; false when another already does
    // (it has then been told `wunsch`).
    bool uebernehmen(Wunsch wunsch = Wunsch::uebersicht);

    // For another process: hands one line to the running Velodikt and returns its answer;
    // nothing when none runs (or it does not answer within `frist` ms).
    static std::optional<QByteArray> senden(const QString& pfad, const QByteArray& zeile, int frist = 2000);

Q_SIGNALS:
    // Someone started Velodikt again while this one runs.
    void erneutGestartet();
    // Someone ran `velodikt settings` while this one runs.
    void einstellungenGewuenscht();
    // Someone ran `velodikt ptt BEFEHL [--mode MODUS]`; `modus` is empty without one.
    void pttBefehl(const QString& befehl, const QString& modus);

private:
    QString m_pfad;
    uid_t m_benutzer;
    QLocalServer m_server;
};
