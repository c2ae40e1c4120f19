#pragma once

#include "Fensterquelle.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusContext>
#include <QTemporaryFile>

class QJsonObject;

// The windows of KWin: a small KWin script of ours reports the window in front and all
// windows over D-Bus whenever one comes, goes or takes the focus. Only KWin may report:
// calls from anyone else are refused. The script goes with us (unloaded at the end).
class KWinFenster final : public Fensterquelle, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velodikt.KWinFenster")
public:
    explicit KWinFenster(QDBusConnection bus, QObject* parent = nullptr);
    ~KWinFenster() override;

    std::optional<WaylandFenster> vorne() const override { return m_vorne; }
    QList<WaylandFenster> alle() const override { return m_alle; }

    // Whether the script runs (it has reported at least once).
    bool meldet() const { return m_gemeldet; }

    // The windows of one report; the one in front apart.
    static QList<WaylandFenster> ausMeldung(const QJsonObject& meldung, std::optional<WaylandFenster>& vorne);

public Q_SLOTS:
    Q_SCRIPTABLE void melden(const QString& json);

private:
    QCoro::Task<> einrichten();

    QDBusConnection m_bus;
    QString m_kwin; // KWin's unique name on the bus
    QTemporaryFile m_skript;
    bool m_geladen = false;
    bool m_gemeldet = false;
    std::optional<WaylandFenster> m_vorne;
    QList<WaylandFenster> m_alle;
};
