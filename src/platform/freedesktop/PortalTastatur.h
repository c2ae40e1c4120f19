#pragma once

#include "platform/Tastatur.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QSet>
#include <QString>

class QDBusMessage;

// Keys through the desktop portal's global shortcuts (KDE Plasma; any desktop with that
// portal). The desktop tells only when a shortcut goes down and up again, and repeats the
// "down" while it is held.
//
// The shortcuts registered go into one session, made when the event loop runs and made
// again when they change (Plasma 5.27 takes shortcuts silently only when a session is
// made). The portal proposes our keys to the desktop, whose shortcut settings decide and
// may change them: Super+Space for Velo, Super+Shift+Space for the mode of the application
// in front, Control+Alt with the letter for the others.
class PortalTastatur final : public Tastatur {
    Q_OBJECT
public:
    explicit PortalTastatur(QDBusConnection bus, QObject* parent = nullptr);
    ~PortalTastatur() override;

    KuerzelAnmeldung registrieren(Qt::Key buchstabe, int kennung) override;
    void freigeben(int kennung) override;
    bool freigabeKannFehlen() const override { return true; }
    Tastenbeschriftung beschriftung() const override { return tasten(); }
    // The keys the portal is asked for.
    static Tastenbeschriftung tasten();

    enum class Zustand { neu, anmelden, bereit, fehlgeschlagen };
    Zustand zustand() const { return m_zustand; }
    // The keys the desktop gave each shortcut ("velo", "app", "strg-alt-a" …), as it
    // names them; empty for a shortcut without keys.
    QHash<QString, QString> belegung() const { return m_belegung; }

Q_SIGNALS:
    // The session is there (bereit) or could not be made (fehlgeschlagen).
    void zustandGeaendert();
    void belegungGeaendert();

private Q_SLOTS:
    void aktiviert(const QDBusMessage& nachricht);
    void deaktiviert(const QDBusMessage& nachricht);
    void geaendert(const QDBusMessage& nachricht);

private:
    QCoro::Task<> anmelden();
    void neuAnmelden();
    QStringList gewuenscht() const;
    bool unsereSitzung(const QDBusMessage& nachricht) const;
    void belegungLesen(const QVariant& kuerzel);

    QDBusConnection m_bus;
    Zustand m_zustand = Zustand::neu;
    QString m_sitzung;
    QHash<int, char> m_kuerzel; // identifier → letter, while registered
    QStringList m_angemeldet; // shortcut ids the session has
    QSet<QString> m_gehalten; // push-to-talk shortcuts down now
    bool m_neuGeplant = false;
    QHash<QString, QString> m_belegung;
};
