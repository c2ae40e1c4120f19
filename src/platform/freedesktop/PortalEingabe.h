#pragma once

#include "platform/Tastensender.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <deque>
#include <optional>
#include <utility>

class QDBusMessage;

// Keys through the desktop portal's remote desktop (KWin, mutter): a session with the
// keyboard, made at the start and again after the desktop closed it. Plasma allows it to
// a program outside a sandbox without asking; GNOME asks once per session. Keys are Linux
// input codes, typed with the desktop's keyboard layout, and only sent while the session
// stands.
class PortalEingabe final : public QObject, public Tastensender {
    Q_OBJECT
public:
    explicit PortalEingabe(QDBusConnection bus, QObject* parent = nullptr);
    ~PortalEingabe() override;

    enum class Zustand { anmelden, bereit, abgelehnt };
    Zustand zustand() const { return m_zustand; }
    // The session's object path while there is one.
    QString sitzung() const { return m_sitzung; }

    // Only while the session stands: keys asked for while the user is still being asked are
    // dropped, never sent later into whatever window is in front by then.
    bool verfuegbar() const override { return m_zustand == Zustand::bereit; }
    bool ausstehend() const override { return m_zustand == Zustand::anmelden; }
    void kuerzel(std::uint32_t code, bool mitUmschalt) override;
    void taste(std::uint32_t code, bool unten) override;
    // Keys asked for and not yet handled by the portal.
    bool tastenUnterwegs() const { return m_sendet || !m_tasten.empty(); }

Q_SIGNALS:
    void zustandGeaendert();

private Q_SLOTS:
    void geschlossen(const QDBusMessage& nachricht);

private:
    QCoro::Task<> anmelden();
    void weiter();

    QDBusConnection m_bus;
    Zustand m_zustand = Zustand::anmelden;
    QString m_sitzung;
    std::deque<std::pair<std::uint32_t, bool>> m_tasten; // keys not yet sent
    bool m_sendet = false;
};
