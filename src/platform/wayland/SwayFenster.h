#pragma once

#include "Fensterquelle.h"

class QJsonObject;
class SwayIpc;

// The windows of sway: its tree, asked for at the start and again whenever a window
// comes, goes or takes the focus (IPC window events).
class SwayFenster final : public Fensterquelle {
    Q_OBJECT
public:
    explicit SwayFenster(SwayIpc& ipc, QObject* parent = nullptr);

    std::optional<WaylandFenster> vorne() const override { return m_vorne; }
    QList<WaylandFenster> alle() const override { return m_alle; }

    // The windows of a tree as sway's get_tree gives it; the focused one apart.
    static QList<WaylandFenster> ausBaum(const QJsonObject& baum, std::optional<WaylandFenster>& fokussiert);

private:
    void baumHolen();

    SwayIpc& m_ipc;
    std::optional<WaylandFenster> m_vorne;
    QList<WaylandFenster> m_alle;
    bool m_holtSchon = false;
    bool m_nochmal = false;
};
