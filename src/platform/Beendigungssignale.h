#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM (logging out), SIGINT and SIGHUP, delivered as a signal on the event loop
// instead of ending the process where it stands. One instance per process.
class Beendigungssignale final : public QObject {
    Q_OBJECT
public:
    explicit Beendigungssignale(QObject* parent = nullptr);
    ~Beendigungssignale() override;

Q_SIGNALS:
    void beenden();

private:
    QSocketNotifier* m_notifier = nullptr;
};
