#pragma once

#include "platform/Tastatur.h"

#include <QHash>
#include <QStringList>

class SwayIpc;

// Keys on sway: bindings added at run time over its IPC, whose commands do nothing
// ("nop velodikt …") but show up in the subscribed binding events. sway reports no other
// keys, and it drops a key's release when another key was typed while it was held.
//
// sway forgets bindings made at run time when it reloads its configuration: they are made
// again then.
//
// Push-to-talk: right Control for Velo, right Super for the mode of the application in
// front; they arrive as the changes of the keys they stand for on X11 (right Alt, right
// Super). Shortcuts: Control+Alt with the letter.
class SwayTastatur final : public Tastatur {
    Q_OBJECT
public:
    explicit SwayTastatur(SwayIpc& ipc, QObject* parent = nullptr);
    ~SwayTastatur() override;

    KuerzelAnmeldung registrieren(Qt::Key buchstabe, int kennung) override;
    void freigeben(int kennung) override;
    bool freigabeKannFehlen() const override { return true; }
    Tastenbeschriftung beschriftung() const override { return tasten(); }
    // The keys bound here.
    static Tastenbeschriftung tasten();

    // Gives the keys back to the desktop. Done once sway has answered (SwayIpc::wartet()):
    // it ignores what a connection that closes sent last.
    void beenden() override;

    // The command of a binding event of ours, handled as the key it stands for.
    void befehlAusgeloest(const QString& befehl);

private:
    void binden(const QString& tasten, const QString& befehl);
    void allesBinden();

    SwayIpc& m_ipc;
    QHash<int, QString> m_kuerzel; // identifier → keys
    QStringList m_gebunden; // every binding of ours, to remove at the end
    QHash<QString, QString> m_befehle; // keys → command, to bind again after a reload
};
