#pragma once

#include "platform/Desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

class AtspiElement;

// Other applications' focused fields over the accessibility bus (AT-SPI), spoken with
// QtDBus and never waited for on the GUI thread.
//
// The focus is followed: every application reports focus changes as events, and the last
// one per process is at hand at once, whatever the application's size or state. An
// application focused before we started is found by a search in the background. Reading
// an element (role, text, selection) is asynchronous with one deadline per read; a hung
// application costs that deadline, nothing more. A password field's text and selection
// are never read.
class AtspiFokus final : public QObject {
    Q_OBJECT
public:
    explicit AtspiFokus(QObject* parent = nullptr);
    ~AtspiFokus() override;

    // Whether the accessibility bus answers and we follow the focus.
    bool verbunden() const { return m_verbunden; }

    // The element of that process that has the focus, as last reported (of the process that
    // reported last without a pid); nothing when it is not known. Asking about a process
    // whose focus is not known yet starts a search for it.
    ElementRef fokus(std::optional<pid_t> pid);

    // Whether a text range [von, bis) lies within a text of `anzahl` characters and is not
    // longer than anything we fetch; a count or offset of −1 means "unknown".
    static bool bereichGueltig(int von, int bis, int anzahl);

    // A password field's text is never read.
    QCoro::Task<std::optional<QString>> attribut(
        ElementRef element, ElementAttribut attribut, std::chrono::milliseconds frist = std::chrono::milliseconds(500));
    // Entry and single-line text → einzeilig, multi-line text → mehrzeilig, password text →
    // passwort, combo box → auswahlliste, terminal → terminal; every other role → andere.
    QCoro::Task<std::optional<Feldart>> feldart(
        ElementRef element, std::chrono::milliseconds frist = std::chrono::milliseconds(500));
    // The kind as far as it is known now, without asking anyone.
    static std::optional<Feldart> bekannteArt(const DesktopElement& element);

    // Looks once for the application whose window is active (a desktop that tells no one its
    // windows: GNOME's Wayland) and reports it as fokusGeaendert, unless a focus came first.
    QCoro::Task<> aktivesFensterSuchen();

Q_SIGNALS:
    void verbundenGeaendert();
    void fokusGeaendert(pid_t pid);

private Q_SLOTS:
    void zustandGeaendert(const QDBusMessage& nachricht);

private:
    QCoro::Task<> verbinden();
    // The bus did not answer: at login, or on a busy machine, it may come up late. Tried
    // again, less often each time; said once.
    void spaeterVerbinden(const QString& grund);
    QCoro::Task<> gefunden(QString bus, QString pfad);
    QCoro::Task<std::optional<pid_t>> prozess(QString bus);
    QCoro::Task<> suchen(pid_t pid);
    QCoro::Task<bool> rolleLesen(std::shared_ptr<AtspiElement> element, std::chrono::steady_clock::time_point ende);
    QCoro::Task<std::optional<QDBusMessage>> rufen(QDBusMessage anruf, std::chrono::steady_clock::time_point ende);

    std::optional<QDBusConnection> m_bus;
    bool m_verbunden = false;
    std::chrono::milliseconds m_nochmal {1000};
    bool m_gewarnt = false;
    QHash<QString, pid_t> m_prozesse; // bus name → process
    QHash<pid_t, std::shared_ptr<AtspiElement>> m_fokus;
    std::shared_ptr<AtspiElement> m_zuletzt;
    QHash<pid_t, bool> m_suche; // searches under way
};
