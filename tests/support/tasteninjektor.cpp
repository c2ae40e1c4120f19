// Types on a Wayland compositor through one virtual keyboard that stays for the whole
// test (or, on KWin, which has none, through one remote desktop session of the desktop
// portal): a keyboard's first key after it appears may be lost, so it types a warm-up key
// before it says "bereit". BELEGUNG is the layout the keys are looked up in; on KWin it
// must be the layout the compositor uses.
//   tasteninjektor [BELEGUNG]
// Standard input takes "druck KEYSYM", "los KEYSYM" and "tippe KEYSYM" (xkb names such as
// Control_R, ISO_Level3_Shift, q); each line is answered "ok: …" once the compositor has
// handled it, or "fehler: …".
#include "platform/freedesktop/Portal.h"
#include "platform/freedesktop/PortalEingabe.h"
#include "platform/wayland/VirtuelleTastatur.h"
#include "platform/wayland/WaylandVerbindung.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <functional>
#include <iostream>
#include <string>
#include <xkbcommon/xkbcommon.h>

using namespace std::chrono_literals;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    auto verbindung = WaylandVerbindung::oeffnen();
    if (!verbindung || !verbindung->abgleichen(5s)) {
        std::cout << "fehler: kein Wayland-Compositor" << std::endl;
        return 1;
    }
    const QString belegung = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("us");
    VirtuelleTastatur tastatur(*verbindung, belegung);
    std::unique_ptr<PortalEingabe> portal;
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> kontext(nullptr, xkb_context_unref);
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> tasten(nullptr, xkb_keymap_unref);
    // A key down or up, true once the compositor (or the portal) has taken it.
    std::function<bool(std::uint32_t, bool)> taste;
    std::function<std::uint32_t(xkb_keysym_t)> codeVon;
    if (tastatur.verfuegbar()) {
        taste = [&](std::uint32_t code, bool unten) {
            tastatur.taste(code, unten);
            return verbindung->abgleichen(5s);
        };
        codeVon = [&](xkb_keysym_t keysym) { return tastatur.codeVon(keysym); };
    } else {
        portal = std::make_unique<PortalEingabe>(QDBusConnection::sessionBus());
        const QDeadlineTimer frist(10s);
        while (portal->zustand() == PortalEingabe::Zustand::anmelden && !frist.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (portal->zustand() != PortalEingabe::Zustand::bereit) {
            std::cout << "fehler: keine virtuelle Tastatur und kein Fernzugriff über das Portal" << std::endl;
            return 1;
        }
        kontext.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
        const QByteArray layout = belegung.toUtf8();
        const xkb_rule_names namen {"evdev", "pc105", layout.constData(), "", ""};
        tasten.reset(xkb_keymap_new_from_names(kontext.get(), &namen, XKB_KEYMAP_COMPILE_NO_FLAGS));
        taste = [&](std::uint32_t code, bool unten) {
            QDBusMessage ruf = QDBusMessage::createMethodCall(Portal::dienst(), Portal::pfad(),
                QStringLiteral("org.freedesktop.portal.RemoteDesktop"), QStringLiteral("NotifyKeyboardKeycode"));
            ruf.setArguments({QVariant::fromValue(QDBusObjectPath(portal->sitzung())), QVariantMap(), int(code),
                uint(unten ? 1 : 0)});
            return QDBusConnection::sessionBus().call(ruf, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
        };
        codeVon = [&](xkb_keysym_t keysym) -> std::uint32_t {
            xkb_keymap* k = tasten.get();
            for (xkb_keycode_t code = k ? xkb_keymap_min_keycode(k) : 1; k && code <= xkb_keymap_max_keycode(k);
                 ++code) {
                const xkb_keysym_t* syms = nullptr;
                if (xkb_keymap_key_get_syms_by_level(tasten.get(), code, 0, 0, &syms) == 1 && syms[0] == keysym)
                    return code - 8; // Linux input codes are X key codes minus 8
            }
            return 0;
        };
    }
    const std::uint32_t umschalt = codeVon(XKB_KEY_Shift_L);
    if (!taste(umschalt, true) || !taste(umschalt, false))
        return 1;
    std::cout << "bereit" << std::endl;

    for (std::string zeile; std::getline(std::cin, zeile);) {
        const auto leer = zeile.find(' ');
        const std::string was = zeile.substr(0, leer);
        const std::string name = leer == std::string::npos ? std::string() : zeile.substr(leer + 1);
        const std::uint32_t code = codeVon(xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS));
        if (code == 0 || (was != "druck" && was != "los" && was != "tippe" && was != "kuerzel")) {
            std::cout << "fehler: " << zeile << std::endl;
            continue;
        }
        bool gut = true;
        const std::uint32_t strg = codeVon(XKB_KEY_Control_L);
        if (was == "kuerzel")
            gut = taste(strg, true) && taste(code, true) && taste(code, false) && taste(strg, false);
        if (was == "druck" || was == "tippe")
            gut = taste(code, true);
        if (was == "los" || was == "tippe")
            gut = gut && taste(code, false);
        std::cout << (gut ? "ok: " : "fehler: ") << zeile << std::endl;
    }
    return 0;
}
