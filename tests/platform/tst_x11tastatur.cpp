// The keyboard on a real X server (Xvfb, started by scripts/start-test-services): keys are
// sent with XTest from a connection of the test, as a user's keyboard would send them.
#include "EngineFakes.h"
#include "core/AppSettings.h"
#include "core/DictationEngine.h"
#include "hotkeys/HotkeyManager.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/x11/X11Tastatur.h"

#include <QSignalSpy>
#include <QTest>
// Xlib last: its macros clash with Qt names.
#include "XTestEingabe.h"

#include <X11/extensions/XInput2.h>

namespace {

// Another X client: sends keys and can hold a grab of its own.
class AndererClient {
public:
    AndererClient()
        : m_d(XOpenDisplay(nullptr))
    { }
    ~AndererClient()
    {
        if (m_d)
            XCloseDisplay(m_d);
    }
    bool da() const { return m_d != nullptr; }

    void taste(KeySym sym, bool unten)
    {
        XTestFakeKeyEvent(m_d, XKeysymToKeycode(m_d, sym), unten, CurrentTime);
        XSync(m_d, False);
    }
    void tippen(const QList<KeySym>& syms)
    {
        for (const KeySym s : syms)
            taste(s, true);
        for (auto it = syms.crbegin(); it != syms.crend(); ++it)
            taste(*it, false);
    }
    void greifen(KeySym sym)
    {
        XGrabKey(m_d, XKeysymToKeycode(m_d, sym), ControlMask | Mod1Mask, DefaultRootWindow(m_d), False, GrabModeAsync,
            GrabModeAsync);
        XSync(m_d, False);
    }

private:
    Display* m_d;
};

// Every key event on the server, as keycode and direction, in order (what applications and
// the window manager get to see).
class Rohmitschnitt {
public:
    Rohmitschnitt()
        : m_d(XOpenDisplay(nullptr))
    {
        int ereignis = 0, fehler = 0;
        XQueryExtension(m_d, "XInputExtension", &m_xi, &ereignis, &fehler);
        unsigned char maske[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(maske, XI_RawKeyPress);
        XISetMask(maske, XI_RawKeyRelease);
        XIEventMask auswahl {XIAllMasterDevices, int(sizeof maske), maske};
        XISelectEvents(m_d, DefaultRootWindow(m_d), &auswahl, 1);
        XSync(m_d, False);
    }
    ~Rohmitschnitt() { XCloseDisplay(m_d); }
    // "+108", "-108" …, everything seen so far.
    QStringList lesen()
    {
        while (XPending(m_d) > 0) {
            XEvent e;
            XNextEvent(m_d, &e);
            if (e.type != GenericEvent || e.xcookie.extension != m_xi || !XGetEventData(m_d, &e.xcookie))
                continue;
            const auto* roh = static_cast<const XIRawEvent*>(e.xcookie.data);
            m_gesehen << (e.xcookie.evtype == XI_RawKeyPress ? QStringLiteral("+") : QStringLiteral("-"))
                    + QString::number(roh->detail);
            XFreeEventData(m_d, &e.xcookie);
        }
        return m_gesehen;
    }
    int keycode(KeySym sym) const { return XKeysymToKeycode(m_d, sym); }

private:
    Display* m_d;
    int m_xi = 0;
    QStringList m_gesehen;
};

} // namespace

class TestX11Tastatur : public QObject {
    Q_OBJECT

    AndererClient m_client;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_client.da(), "kein X-Server – über scripts/start-test-services starten");
        X11Tastatur tastatur;
        QVERIFY(tastatur.verfuegbar());
    }

    void rechteModifier_data()
    {
        QTest::addColumn<KeySym>("taste");
        QTest::addColumn<int>("code");
        QTest::addColumn<Qt::KeyboardModifiers>("unten");
        QTest::newRow("right Alt") << KeySym(XK_Alt_R) << KEY_RIGHTALT << Qt::KeyboardModifiers(Qt::AltModifier);
        QTest::newRow("right Super") << KeySym(XK_Super_R) << KEY_RIGHTMETA << Qt::KeyboardModifiers(Qt::MetaModifier);
        QTest::newRow("right Control") << KeySym(XK_Control_R) << KEY_RIGHTCTRL
                                       << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("left Alt") << KeySym(XK_Alt_L) << KEY_LEFTALT << Qt::KeyboardModifiers(Qt::AltModifier);
    }
    void rechteModifier()
    {
        QFETCH(KeySym, taste);
        QFETCH(int, code);
        QFETCH(Qt::KeyboardModifiers, unten);
        X11Tastatur tastatur;
        QSignalSpy spy(&tastatur, &Tastatur::modifierGeaendert);
        m_client.taste(taste, true);
        QVERIFY(spy.wait(2000));
        m_client.taste(taste, false);
        QTRY_COMPARE(spy.size(), 2);
        const auto runter = spy.at(0).at(0).value<ModifierEreignis>();
        const auto hoch = spy.at(1).at(0).value<ModifierEreignis>();
        QCOMPARE(runter.taste, code);
        QVERIFY(runter.unten);
        QCOMPARE(runter.gehalten, unten);
        QCOMPARE(hoch.taste, code);
        QVERIFY(!hoch.unten);
        QCOMPARE(hoch.gehalten, Qt::KeyboardModifiers());
        QVERIFY(hoch.zeit >= runter.zeit);
    }

    void shiftBleibtImFlag()
    {
        X11Tastatur tastatur;
        QSignalSpy spy(&tastatur, &Tastatur::modifierGeaendert);
        m_client.taste(XK_Shift_L, true);
        m_client.taste(XK_Alt_R, true);
        m_client.taste(XK_Alt_R, false);
        m_client.taste(XK_Shift_L, false);
        QTRY_COMPARE(spy.size(), 4);
        const auto alt = spy.at(1).at(0).value<ModifierEreignis>();
        QCOMPARE(alt.taste, KEY_RIGHTALT);
        QCOMPARE(alt.gehalten, Qt::ShiftModifier | Qt::AltModifier);
    }

    // Held push-to-talk keys get one empty key pressed and released while they are down, so
    // their release is not alone; the empty key is no typing of ours; a key already let go
    // gets nothing.
    void alleinMaskiert_data()
    {
        QTest::addColumn<KeySym>("taste");
        QTest::addColumn<int>("code");
        QTest::newRow("right Alt") << KeySym(XK_Alt_R) << KEY_RIGHTALT;
        QTest::newRow("right Super") << KeySym(XK_Super_R) << KEY_RIGHTMETA;
    }
    void alleinMaskiert()
    {
        QFETCH(KeySym, taste);
        QFETCH(int, code);
        X11Tastatur tastatur;
        QVERIFY(tastatur.maskenTaste() != 0);
        Rohmitschnitt mitschnitt;
        QSignalSpy modifier(&tastatur, &Tastatur::modifierGeaendert);
        QSignalSpy getippt(&tastatur, &Tastatur::tasteGedrueckt);
        const QString kc = QString::number(mitschnitt.keycode(taste));
        const QString maske = QString::number(tastatur.maskenTaste());

        m_client.taste(taste, true);
        QTRY_COMPARE(modifier.size(), 1);
        tastatur.alleinMaskieren(code);
        m_client.taste(taste, false);
        QTRY_COMPARE(modifier.size(), 2);
        // Asked again once the key is up: nothing more goes out. Shift marks the end.
        tastatur.alleinMaskieren(code);
        m_client.tippen({XK_Shift_L});
        const QString shift = QString::number(mitschnitt.keycode(XK_Shift_L));
        QTRY_VERIFY(mitschnitt.lesen().contains(QStringLiteral("-") + shift));
        QCOMPARE(mitschnitt.lesen(),
            QStringList({QStringLiteral("+") + kc, QStringLiteral("+") + maske, QStringLiteral("-") + maske,
                QStringLiteral("-") + kc, QStringLiteral("+") + shift, QStringLiteral("-") + shift}));
        QCOMPARE(getippt.size(), 0);
    }

    void andereTaste()
    {
        X11Tastatur tastatur;
        QSignalSpy taste(&tastatur, &Tastatur::tasteGedrueckt);
        QSignalSpy modifier(&tastatur, &Tastatur::modifierGeaendert);
        m_client.tippen({XK_x});
        QVERIFY(taste.wait(2000));
        QCOMPARE(modifier.size(), 0);
    }

    // On a German layout right Alt is AltGr. It still reports as right Alt; what is typed with
    // it is typing; the second key that carries AltGr's level shift, like Caps Lock, is a
    // modifier and types nothing. The layout changes while the keyboard is open.
    void deutscheBelegung()
    {
        X11Tastatur tastatur;
        XTestEingabe::Belegung de(QStringLiteral("de"));
        QVERIFY(de.ok());
        QSignalSpy modifier(&tastatur, &Tastatur::modifierGeaendert);
        QSignalSpy taste(&tastatur, &Tastatur::tasteGedrueckt);
        XTestEingabe::tasteNachName("RALT", true);
        for (const char* name : {"LVL3", "CAPS", "CAPS", "AD01"}) {
            XTestEingabe::tasteNachName(name, true);
            XTestEingabe::tasteNachName(name, false);
        }
        XTestEingabe::tasteNachName("RALT", false);
        // Events arrive in order: once the release is there, everything before it is.
        QTRY_COMPARE(modifier.size(), 2);
        const auto runter = modifier.at(0).at(0).value<ModifierEreignis>();
        QCOMPARE(runter.taste, KEY_RIGHTALT);
        QCOMPARE(runter.gehalten, Qt::KeyboardModifiers(Qt::AltModifier));
        QCOMPARE(taste.size(), 1);
    }

    void kuerzel_data()
    {
        QTest::addColumn<Qt::Key>("taste");
        QTest::addColumn<KeySym>("buchstabe");
        QTest::addColumn<bool>("capsLock");
        QTest::newRow("A") << Qt::Key_A << KeySym(XK_a) << false;
        QTest::newRow("S") << Qt::Key_S << KeySym(XK_s) << false;
        QTest::newRow("E") << Qt::Key_E << KeySym(XK_e) << false;
        QTest::newRow("R") << Qt::Key_R << KeySym(XK_r) << false;
        QTest::newRow("P") << Qt::Key_P << KeySym(XK_p) << false;
        QTest::newRow("M, the last row") << Qt::Key_M << KeySym(XK_m) << false;
        QTest::newRow("A with CapsLock on") << Qt::Key_A << KeySym(XK_a) << true;
    }
    void kuerzel()
    {
        QFETCH(Qt::Key, taste);
        QFETCH(KeySym, buchstabe);
        QFETCH(bool, capsLock);
        X11Tastatur tastatur;
        QCOMPARE(tastatur.registrieren(taste, 7), KuerzelAnmeldung::ok);
        QSignalSpy spy(&tastatur, &Tastatur::kuerzelGedrueckt);
        if (capsLock)
            m_client.tippen({XK_Caps_Lock});
        m_client.tippen({XK_Control_L, XK_Alt_L, buchstabe});
        if (capsLock)
            m_client.tippen({XK_Caps_Lock});
        QVERIFY(spy.wait(2000));
        QCOMPARE(spy.at(0).at(0).toInt(), 7);

        // Without Alt it is ordinary typing.
        m_client.tippen({XK_Control_L, buchstabe});
        QTest::qWait(100);
        QCOMPARE(spy.size(), 1);
    }

    void freigebenLaesstLos()
    {
        X11Tastatur tastatur;
        QCOMPARE(tastatur.registrieren(Qt::Key_E, 2), KuerzelAnmeldung::ok);
        tastatur.freigeben(2);
        QSignalSpy spy(&tastatur, &Tastatur::kuerzelGedrueckt);
        // Once released, another client may take the key.
        X11Tastatur andere;
        QCOMPARE(andere.registrieren(Qt::Key_E, 9), KuerzelAnmeldung::ok);
        QSignalSpy andereSpy(&andere, &Tastatur::kuerzelGedrueckt);
        m_client.tippen({XK_Control_L, XK_Alt_L, XK_e});
        QVERIFY(andereSpy.wait(2000));
        QCOMPARE(spy.size(), 0);
    }

    void belegtesKuerzel()
    {
        AndererClient besitzer;
        besitzer.greifen(XK_r);
        X11Tastatur tastatur;
        QCOMPARE(tastatur.registrieren(Qt::Key_R, HotkeyManager::umschreiben), KuerzelAnmeldung::belegt);
        // A refused shortcut must not leave half of its grabs behind.
        QCOMPARE(tastatur.registrieren(Qt::Key_A, HotkeyManager::aufmass), KuerzelAnmeldung::ok);
        // Only letters have a place.
        QCOMPARE(tastatur.registrieren(Qt::Key_5, 9), KuerzelAnmeldung::unbekannteTaste);
    }

    // The whole chain: XTest keys → X11Tastatur → HotkeyManager → engine.
    void hotkeyManagerAmEchtenServer()
    {
        EngineMitFakes welt;
        FakeDesktop desktop;
        FakeSelektionsAktionen aktionen;
        X11Tastatur tastatur;
        HotkeyManager hotkeys(
            tastatur, *welt.engine, desktop, *welt.settings, *welt.speicher, *welt.eigeneModi, aktionen);
        hotkeys.install();
        QVERIFY(hotkeys.umschreibenRegistriert());

        m_client.taste(XK_Alt_R, true);
        QTRY_VERIFY(welt.engine->isRecording());
        QCOMPARE(hotkeys.activePushToTalk(), Mode::normal);
        QCOMPARE(welt.engine->activeMode(), Mode::normal);
        m_client.taste(XK_Alt_R, false);
        QTRY_VERIFY(!welt.engine->isRecording());
        QTRY_VERIFY(!welt.engine->isProcessing());
        QCOMPARE(welt.ausgabe->ausgegeben, QStringList {QStringLiteral("erkannter Text")});

        m_client.tippen({XK_Control_L, XK_Alt_L, XK_s});
        QTRY_COMPARE(aktionen.vorlesen, 1);

        // Turning the setting off releases Control+Alt+R at once.
        welt.speicher->setzen(SettingsKey::auswahlUmschreiben, false);
        QTRY_VERIFY(!hotkeys.umschreibenRegistriert());
        X11Tastatur andere;
        QCOMPARE(andere.registrieren(Qt::Key_R, 5), KuerzelAnmeldung::ok);
    }
};

QTEST_GUILESS_MAIN(TestX11Tastatur)
#include "tst_x11tastatur.moc"
