/*
 * Plays key presses and commands into the hotkey manager and checks what becomes of the dictation.
 * Keys and shortcuts enter through the fake keyboard, commands through befehl(); the manager then
 * drives a dictation engine whose recorder, recognition and output are fakes. What a key sets off
 * is carried out in a later turn of the event loop, so a case calls ablaufen() between a key and
 * its checks. Results are read from the engine's state, the recorder's count of starts, the texts
 * put out and the counted selection actions. init() builds everything anew for each case, and
 * cleanup() lets a running dictation finish before taking it down.
 */
#include "EngineFakes.h"
#include "app/HotkeyManager.h"
#include "core/AppSettings.h"
#include "core/DictationEngine.h"
#include "core/Schluesselbund.h"
#include "modes/AppModus.h"
#include "platform/fake/FakeDefaultsStore.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeSecretItems.h"
#include "platform/fake/FakeTastatur.h"

#include <QFile>
#include <QTest>

namespace {

// Key codes say which key changed; the flags passed along say what is held after the change.
// TastenFlag has flags of the same names, which are not interchangeable with these.
constexpr int rechteOption = 61;
constexpr int rechterBefehl = 54;
constexpr int rechteControl = 62;
constexpr int fn = 63;

} // namespace

class TestHotkeyManager : public QObject {
    Q_OBJECT

    std::unique_ptr<EngineMitFakes> m_welt;
    // Borrowed from `m_welt`, like the two below: valid from init() until cleanup() resets it.
    FakeDefaultsStore* m_defaults = nullptr;
    FakeRecorder* m_recorder = nullptr;
    DictationEngine* m_engine = nullptr;
    std::unique_ptr<FakeDesktop> m_desktop;
    std::unique_ptr<FakeTastatur> m_tastatur;
    std::unique_ptr<FakeSelektionsAktionen> m_aktionen;
    // Holds references to the keyboard, engine, desktop, settings and actions above. Declared
    // last, so it is destroyed before them.
    std::unique_ptr<HotkeyManager> m_hotkeys;

    // One turn of the event loop, in which the manager carries out what the keys before it asked
    // for. Without it a check would still see the state before the key.
    void ablaufen() { QCoreApplication::processEvents(); }
    // Polls, as recognition and output take several turns. On a time-out QTRY_VERIFY marks the
    // case failed but leaves only this helper.
    void warteBisFertig() { QTRY_VERIFY(!m_engine->isProcessing()); }

private Q_SLOTS:
    void init()
    {
        m_welt = std::make_unique<EngineMitFakes>();
        m_defaults = m_welt->defaults.get();
        m_recorder = m_welt->recorder.get();
        m_engine = m_welt->engine.get();
        m_desktop = std::make_unique<FakeDesktop>();
        m_tastatur = std::make_unique<FakeTastatur>();
        m_aktionen = std::make_unique<FakeSelektionsAktionen>();
        m_hotkeys = std::make_unique<HotkeyManager>(*m_tastatur, *m_engine, *m_desktop, *m_defaults, *m_aktionen);
        m_hotkeys->install();
    }
    void cleanup()
    {
        // A case that held recognition back may have left early on a failed check. Letting it go
        // first keeps the wait below from running into its time-out.
        m_welt->fabrik->transkriptionFreigeben();
        warteBisFertig();
        // The manager refers to the engine in `m_welt`, so it has to go first.
        m_hotkeys.reset();
        m_welt.reset();
    }

    void kuerzelRegistriert()
    {
        // Shortcut number to key code. Comparing the whole table shows that none is missing and
        // none is added; number 5, rewriting, is there because its setting is on by default.
        QCOMPARE(m_tastatur->registriert, (QHash<int, int> {{1, 0}, {2, 14}, {3, 35}, {4, 1}, {5, 15}}));
    }

    void rechteOptionHalten()
    {
        // A press reports the general flag and the one for the side together.
        m_tastatur->modifier(TastenFlag::option | TastenFlag::rechteOption, rechteOption);
        ablaufen();
        QVERIFY(m_engine->isRecording());
        QCOMPARE(m_engine->activeMode(), Mode::normal);
        QCOMPARE(m_hotkeys->activePushToTalk(), Mode::normal);
        // Right Control pressed and released meanwhile changes nothing.
        m_tastatur->modifier(
            TastenFlag::option | TastenFlag::control | TastenFlag::rechteOption | TastenFlag::rechteControl,
            rechteControl);
        // The code names right Control, but the flags still show right Option held; that is how
        // the manager can tell this is not the end of the push-to-talk.
        m_tastatur->modifier(TastenFlag::option | TastenFlag::rechteOption, rechteControl);
        ablaufen();
        QVERIFY(m_engine->isRecording());
        // Nothing is held any more and the code is the key that started the recording: this
        // release ends it and processing begins.
        m_tastatur->modifier(0, rechteOption);
        ablaufen();
        QVERIFY(!m_engine->isRecording());
        QVERIFY(m_engine->isProcessing());
        QVERIFY(!m_hotkeys->activePushToTalk());
    }

    // AltGr+Q types "@", right Ctrl+C copies, right Super+arrow moves a window: typing with
    // a push-to-talk key held is not dictation.
    void tasteWaehrendPushToTalkVerwirft_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<std::uint64_t>("flags");
        // Each row gives the key's code and the flags while it is held; the same flags serve for
        // both presses in the case.
        QTest::newRow("AltGr") << rechteOption << (TastenFlag::option | TastenFlag::rechteOption);
        QTest::newRow("right Super") << rechterBefehl << (TastenFlag::command | TastenFlag::rechterBefehl);
        QTest::newRow("right Ctrl") << rechteControl << (TastenFlag::control | TastenFlag::rechteControl);
    }
    void tasteWaehrendPushToTalkVerwirft()
    {
        QFETCH(int, code);
        QFETCH(std::uint64_t, flags);
        // Key down and the typed key arrive together, before either step has run: the
        // recording still starts at key-down and is then thrown away.
        m_tastatur->modifier(flags, code);
        m_tastatur->taste();
        ablaufen();
        // One start proves that the recording did begin and was discarded, not that the press was
        // ignored.
        QCOMPARE(m_recorder->starts, 1);
        QVERIFY(!m_engine->isRecording());
        QVERIFY(!m_engine->isProcessing());
        QVERIFY(!m_hotkeys->activePushToTalk());
        // The idle status, not "Fertig", shows that the engine was cancelled and did not complete
        // a dictation.
        QCOMPARE(m_engine->status(), QStringLiteral("Bereit"));
        QVERIFY(!QFile::exists(m_recorder->letzteDatei));

        // Further keys and the release change nothing; nothing was recognised or output.
        m_tastatur->taste();
        m_tastatur->modifier(0, code);
        ablaufen();
        QCOMPARE(m_recorder->starts, 1);
        QVERIFY(m_welt->fabrik->protokoll.isEmpty());
        QVERIFY(m_welt->ausgabe->ausgegeben.isEmpty());

        // The next plain hold dictates as usual.
        m_tastatur->modifier(flags, code);
        ablaufen();
        QVERIFY(m_engine->isRecording());
        m_tastatur->modifier(0, code);
        ablaufen();
        warteBisFertig();
        QCOMPARE(m_welt->ausgabe->ausgegeben.size(), 1);
    }

    // A toggled dictation runs on while the user types.
    void tasteWaehrendUmschaltDiktat()
    {
        // The first press starts and the second ends the recording, so no key is held when the
        // typed key arrives.
        m_tastatur->kuerzel(HotkeyManager::aufmass);
        ablaufen();
        QVERIFY(m_engine->isRecording());
        m_tastatur->taste();
        ablaufen();
        QVERIFY(m_engine->isRecording());
        m_tastatur->kuerzel(HotkeyManager::aufmass);
        ablaufen();
        warteBisFertig();
        QCOMPARE(m_welt->ausgabe->ausgegeben.size(), 1);
    }

    // What a click on the listening pill does while the key is still held.
    void pilleGeklicktWaehrendGehalten()
    {
        m_tastatur->modifier(TastenFlag::option | TastenFlag::rechteOption, rechteOption);
        ablaufen();
        QVERIFY(m_engine->isRecording());
        // Forgets the held key before the engine is stopped, so the release that comes later finds
        // nothing to end.
        m_hotkeys->setActivePushToTalk(std::nullopt);
        m_engine->stopAndProcess();
        warteBisFertig();
        // Both values are taken after the dictation is done; the release must leave them as they
        // are.
        const int aufnahmen = m_recorder->starts;
        const QStringList ausgegeben = m_welt->ausgabe->ausgegeben;
        m_tastatur->modifier(0, rechteOption);
        ablaufen();
        QCOMPARE(m_recorder->starts, aufnahmen);
        QCOMPARE(m_welt->ausgabe->ausgegeben, ausgegeben);
        QCOMPARE(m_engine->status(), QStringLiteral("Fertig: Velo"));
    }

    void rechteControlDannOptionS()
    {
        m_tastatur->modifier(TastenFlag::control | TastenFlag::rechteControl, rechteControl);
        ablaufen();
        QCOMPARE(m_engine->activeMode(), Mode::polnisch);
        QVERIFY(m_engine->isRecording());
        // Option joins: a shortcut is being typed, not push-to-talk.
        m_tastatur->modifier(TastenFlag::control | TastenFlag::option | TastenFlag::rechteControl, 58);
        // Comes in the same turn as the change of modifiers, so the manager has to discard the
        // recording and still carry out the shortcut.
        m_tastatur->kuerzel(HotkeyManager::vorlesen);
        ablaufen();
        QVERIFY(!m_engine->isRecording());
        // Not processing either: the few moments recorded are dropped instead of being recognised.
        QVERIFY(!m_engine->isProcessing());
        QCOMPARE(m_engine->status(), QStringLiteral("Bereit"));
        QCOMPARE(m_aktionen->vorlesen, 1);
        QVERIFY(!m_hotkeys->activePushToTalk());
    }

    void umschaltKuerzel()
    {
        m_tastatur->kuerzel(HotkeyManager::aufmass);
        ablaufen();
        QVERIFY(m_engine->isRecording());
        QCOMPARE(m_engine->activeMode(), Mode::aufmass);
        m_tastatur->kuerzel(HotkeyManager::aufmass);
        ablaufen();
        QVERIFY(!m_engine->isRecording());
        warteBisFertig();

        m_tastatur->kuerzel(HotkeyManager::aufmass);
        ablaufen();
        // Any toggle shortcut ends a running recording, whatever mode it was started in.
        m_tastatur->kuerzel(HotkeyManager::emoji);
        ablaufen();
        QVERIFY(!m_engine->isRecording());
        warteBisFertig();
        // One start from the first pair of presses and one from the second ⌃⌥A-style press before
        // Emoji.
        QCOMPARE(m_recorder->starts, 2); // ⌃⌥E stopped, it started nothing
        // The newest entry comes first. It keeps the mode it was started in, not that of the
        // shortcut that ended it.
        QCOMPARE(m_engine->history().first().mode, Mode::aufmass);
    }

    void fnTipp_data()
    {
        QTest::addColumn<double>("dauer");
        QTest::addColumn<std::uint64_t>("dazu");
        QTest::addColumn<bool>("tasteDazwischen");
        QTest::addColumn<int>("vorlesen");
        // The limit for a tap lies between 0.4 s and 0.6 s, as this row and the next show.
        QTest::newRow("0.4 s tap") << 0.4 << std::uint64_t(0) << false << 1;
        QTest::newRow("held 0.6 s") << 0.6 << std::uint64_t(0) << false << 0;
        QTest::newRow("with Shift") << 0.2 << TastenFlag::shift << false << 0;
        QTest::newRow("a key in between") << 0.2 << std::uint64_t(0) << true << 0;
    }
    void fnTipp()
    {
        QFETCH(double, dauer);
        QFETCH(std::uint64_t, dazu);
        QFETCH(bool, tasteDazwischen);
        QFETCH(int, vorlesen);
        // The last argument is the time of the event in seconds. With 10.0 for the press and 10.4
        // for the release, the case needs no real waiting.
        m_tastatur->modifier(TastenFlag::function | dazu, fn, 10.0);
        if (tasteDazwischen)
            m_tastatur->taste();
        // No flags on release in any row, so Shift can only be known from the press.
        m_tastatur->modifier(0, fn, 10.0 + dauer);
        ablaufen();
        QCOMPARE(m_aktionen->vorlesen, vorlesen);
    }

    void fnTippWaehrendAufnahme()
    {
        m_tastatur->modifier(TastenFlag::option | TastenFlag::rechteOption, rechteOption);
        ablaufen();
        // A tap of 0.1 s without another key, which would read aloud if nothing were being
        // recorded.
        m_tastatur->modifier(TastenFlag::option | TastenFlag::rechteOption | TastenFlag::function, fn, 1.0);
        m_tastatur->modifier(TastenFlag::option | TastenFlag::rechteOption, fn, 1.1);
        ablaufen();
        QCOMPARE(m_aktionen->vorlesen, 0);
        // Ends the recording, so that cleanup() only has to wait for its processing.
        m_tastatur->modifier(0, rechteOption);
        ablaufen();
    }

    // Each shortcut another program owns is named in the log; the rest work.
    void belegteKuerzelImLog()
    {
        // The old manager refers to the keyboard replaced in the next line, so it has to go before
        // that.
        m_hotkeys.reset();
        m_tastatur = std::make_unique<FakeTastatur>();
        // Maps a shortcut number to the status its registration fails with.
        m_tastatur->verweigert.insert(HotkeyManager::emoji, -9878);
        m_tastatur->verweigert.insert(HotkeyManager::vorlesen, -9878);
        m_hotkeys = std::make_unique<HotkeyManager>(*m_tastatur, *m_engine, *m_desktop, *m_defaults, *m_aktionen);
        // Has to be announced before install(), with the exact text; a message that does not come
        // fails the case.
        QTest::ignoreMessage(QtCriticalMsg, "Strg+Alt+E nicht verfügbar (Status -9878) – Emoji-Diktat per Kürzel aus");
        QTest::ignoreMessage(QtCriticalMsg, "Strg+Alt+S nicht verfügbar (Status -9878) – Vorlesen per Kürzel aus");
        m_hotkeys->install();
        // Five shortcuts less the two refused.
        QCOMPARE(m_tastatur->registriert.keys().size(), 3);
        QVERIFY(m_tastatur->registriert.contains(HotkeyManager::aufmass));
    }

    void umschreibenFolgtDerEinstellung()
    {
        QVERIFY(m_hotkeys->umschreibenRegistriert());
        // Writing the setting is enough: the manager watches the store and follows in the next
        // turn.
        m_defaults->setObject(SettingsKey::auswahlUmschreiben, false);
        ablaufen();
        QVERIFY(!m_tastatur->registriert.contains(HotkeyManager::umschreiben));
        m_defaults->setObject(SettingsKey::auswahlUmschreiben, true);
        ablaufen();
        QCOMPARE(m_tastatur->registriert.value(HotkeyManager::umschreiben), 15);
    }

    void umschreibenVerweigert()
    {
        // install() has already registered the shortcut. It has to be switched off first, so that
        // switching it on tries the registration again and meets the refusal.
        m_defaults->setObject(SettingsKey::auswahlUmschreiben, false);
        ablaufen();
        m_tastatur->verweigert.insert(HotkeyManager::umschreiben, 10);
        QTest::ignoreMessage(QtCriticalMsg, "Strg+Alt+R nicht verfügbar (Status 10) – Markierung umschreiben aus");
        m_defaults->setObject(SettingsKey::auswahlUmschreiben, true);
        ablaufen();
        QVERIFY(!m_hotkeys->umschreibenRegistriert());
        m_tastatur->kuerzel(HotkeyManager::umschreiben);
        ablaufen();
        QCOMPARE(m_aktionen->umschreiben, 1); // a press that still arrives is carried out
    }

    void rechterBefehlWaehrendVerarbeitung()
    {
        m_tastatur->kuerzel(HotkeyManager::emoji);
        ablaufen();
        m_tastatur->kuerzel(HotkeyManager::emoji);
        ablaufen();
        // The two presses started and ended a dictation that is still being worked on, which is
        // the state this case needs.
        QVERIFY(m_engine->isProcessing());
        m_tastatur->modifier(TastenFlag::command | TastenFlag::rechterBefehl, rechterBefehl);
        ablaufen();
        // The press is not remembered as held, so the release below has nothing to end either.
        QVERIFY(!m_hotkeys->activePushToTalk());
        QCOMPARE(m_recorder->starts, 1);
        m_tastatur->modifier(0, rechterBefehl);
        ablaufen();
        QCOMPARE(m_recorder->starts, 1);
    }

    void rechterBefehlNimmtDenModusDerAnwendung()
    {
        AppModusZuordnung z;
        z.appId = QStringLiteral("org.kde.kate");
        z.modus = QStringLiteral("emoji");
        AppModus::speichern({z});
        // Has to be set before the press, because the mode is chosen when the key goes down.
        m_desktop->setFrontmost(FrontmostApplication {7, QStringLiteral("org.kde.kate")});
        m_tastatur->modifier(TastenFlag::command | TastenFlag::rechterBefehl, rechterBefehl);
        ablaufen();
        QCOMPARE(m_engine->activeMode(), Mode::emoji);
        // The held key keeps its own mode, plus, while the engine records in the one assigned to
        // the application, emoji.
        QCOMPARE(m_hotkeys->activePushToTalk(), Mode::plus);
        m_tastatur->modifier(0, rechterBefehl);
        ablaufen();
        QVERIFY(m_engine->isProcessing());
    }

    // `velodikt ptt …` from the desktop's own key bindings, in every state of the engine.
    void befehle_data()
    {
        // `vorher` names the state before the command, the two flags the state after it. `starts`
        // counts over the whole case, including the recording made as preparation.
        QTest::addColumn<QString>("vorher");
        QTest::addColumn<HotkeyManager::Befehl>("befehl");
        QTest::addColumn<bool>("aufnahme");
        QTest::addColumn<bool>("verarbeitung");
        QTest::addColumn<int>("starts");
        using B = HotkeyManager::Befehl;
        // Before: nothing, a recording the command or a held right Alt started, or processing.
        QTest::newRow("start") << "nichts" << B::start << true << false << 1;
        QTest::newRow("start while recording") << "befehl" << B::start << true << false << 1;
        QTest::newRow("start while processing") << "verarbeitung" << B::start << false << true << 1;
        QTest::newRow("stop") << "befehl" << B::stop << false << true << 1;
        QTest::newRow("stop ends a held key's recording") << "taste" << B::stop << false << true << 1;
        // The one row with no start at all: neither the preparation nor the command begins a
        // recording.
        QTest::newRow("stop without recording") << "nichts" << B::stop << false << false << 0;
        QTest::newRow("toggle starts") << "nichts" << B::umschalten << true << false << 1;
        QTest::newRow("toggle ends") << "befehl" << B::umschalten << false << true << 1;
        QTest::newRow("toggle while processing") << "verarbeitung" << B::umschalten << false << true << 1;
        QTest::newRow("cancel") << "befehl" << B::abbrechen << false << false << 1;
        QTest::newRow("cancel a held key's recording") << "taste" << B::abbrechen << false << false << 1;
    }
    void befehle()
    {
        QFETCH(QString, vorher);
        QFETCH(HotkeyManager::Befehl, befehl);
        QFETCH(bool, aufnahme);
        QFETCH(bool, verarbeitung);
        QFETCH(int, starts);
        *m_welt->fabrik->transkriptionHaengt = true;
        // Processing is reached through a recording, so both states begin with a start; the next
        // step then stops it for "verarbeitung".
        if (vorher == QStringLiteral("befehl") || vorher == QStringLiteral("verarbeitung"))
            m_hotkeys->befehl(HotkeyManager::Befehl::start, Mode::aufmass);
        if (vorher == QStringLiteral("verarbeitung"))
            m_hotkeys->befehl(HotkeyManager::Befehl::stop, std::nullopt);
        if (vorher == QStringLiteral("taste"))
            m_tastatur->modifier(TastenFlag::option | TastenFlag::rechteOption, rechteOption);
        ablaufen();

        // The preparation used aufmass and this passes emoji, so the mode checked below can only
        // come from this command.
        m_hotkeys->befehl(befehl, Mode::emoji);
        ablaufen();
        QCOMPARE(m_engine->isRecording(), aufnahme);
        QCOMPARE(m_engine->isProcessing(), verarbeitung);
        QCOMPARE(m_recorder->starts, starts);
        if (vorher == QStringLiteral("nichts") && aufnahme)
            QCOMPARE(m_engine->activeMode(), Mode::emoji);
        // Cancelled recordings end up here, for example "cancel" with false, false and 1. "stop
        // without recording" has 0 starts and so no file to look for.
        if (!aufnahme && !verarbeitung && starts > 0) // thrown away
            QVERIFY(!QFile::exists(m_recorder->letzteDatei));
        // A key that was held lets go afterwards: nothing more happens.
        if (vorher == QStringLiteral("taste")) {
            // The command has also cleared the held key, which is why its release changes nothing.
            QVERIFY(!m_hotkeys->activePushToTalk());
            m_tastatur->modifier(0, rechteOption);
            ablaufen();
            QCOMPARE(m_engine->isRecording(), aufnahme);
            QCOMPARE(m_engine->isProcessing(), verarbeitung);
        }
        m_welt->fabrik->transkriptionFreigeben();
    }

    void befehlOhneModusNimmtDenDerAnwendung()
    {
        AppModusZuordnung z;
        z.appId = QStringLiteral("org.kde.kate");
        z.modus = QStringLiteral("polnisch");
        AppModus::speichern({z});
        m_desktop->setFrontmost(FrontmostApplication {7, QStringLiteral("org.kde.kate")});
        // Without a mode of its own the command asks for the one assigned to the application in
        // front.
        m_hotkeys->befehl(HotkeyManager::Befehl::umschalten, std::nullopt);
        // Checked without ablaufen(): a command takes effect before it returns, unlike a key.
        QCOMPARE(m_engine->activeMode(), Mode::polnisch);
        // Discards the recording, so nothing is left running for cleanup().
        m_hotkeys->befehl(HotkeyManager::Befehl::abbrechen, std::nullopt);
    }

    // Where the desktop may swallow a release, a recording held longer than the safety
    // time-out is thrown away; where it reports every release, nothing times out.
    void freigabeBleibtAus_data()
    {
        QTest::addColumn<bool>("kannFehlen");
        QTest::newRow("release may be lost") << true;
        QTest::newRow("release always reported") << false;
    }
    void freigabeBleibtAus()
    {
        QFETCH(bool, kannFehlen);
        // Set before the new manager is built and installed, so it holds from its first key on.
        m_tastatur->freigabeUnsicher = kannFehlen;
        // Replaces the manager from init() by one with a time-out of 30 ms, so that the case does
        // not have to wait for the usual one.
        m_hotkeys = std::make_unique<HotkeyManager>(
            *m_tastatur, *m_engine, *m_desktop, *m_defaults, *m_aktionen, std::chrono::milliseconds(30));
        m_hotkeys->install();

        // A release within the time-out dictates as usual, and the time-out no longer runs.
        m_tastatur->modifier(TastenFlag::option | TastenFlag::rechteOption, rechteOption);
        ablaufen();
        QVERIFY(m_engine->isRecording());
        m_tastatur->modifier(0, rechteOption);
        ablaufen();
        warteBisFertig();
        QCOMPARE(m_welt->ausgabe->ausgegeben.size(), 1);

        m_tastatur->modifier(TastenFlag::option | TastenFlag::rechteOption, rechteOption);
        ablaufen();
        QVERIFY(m_engine->isRecording());
        if (kannFehlen) {
            // No key event comes in between, so only the time-out can have ended the recording.
            QTRY_VERIFY(!m_engine->isRecording());
            QVERIFY(!m_engine->isProcessing());
            QVERIFY(!m_hotkeys->activePushToTalk());
            QVERIFY(!QFile::exists(m_recorder->letzteDatei));
            // The late release does nothing.
            m_tastatur->modifier(0, rechteOption);
            ablaufen();
            // Still the one text from the first hold: neither the time-out nor the late release
            // put anything out.
            QCOMPARE(m_welt->ausgabe->ausgegeben.size(), 1);
        } else {
            // Well past the time-out the key is still held and still records.
            QTest::qWait(200);
            QVERIFY(m_engine->isRecording());
            m_tastatur->modifier(0, rechteOption);
            ablaufen();
            warteBisFertig();
            QCOMPARE(m_welt->ausgabe->ausgegeben.size(), 2);
        }
    }

    void optionMitControlIstKeinPushToTalk()
    {
        // Control is already held when right Option goes down, so the press belongs to a shortcut.
        m_tastatur->modifier(TastenFlag::control | TastenFlag::option | TastenFlag::rechteOption, rechteOption);
        ablaufen();
        QVERIFY(!m_engine->isRecording());
        // A release of a key that started nothing stops nothing.
        m_tastatur->kuerzel(HotkeyManager::polnisch);
        ablaufen();
        // The recording now running was toggled on by the shortcut; right Option did not start it
        // and so must not end it.
        m_tastatur->modifier(0, rechteOption);
        ablaufen();
        QVERIFY(m_engine->isRecording());
        // Toggles the recording off again, which leaves cleanup() only the processing to wait for.
        m_tastatur->kuerzel(HotkeyManager::polnisch);
        ablaufen();
    }
};

// Runs with a QCoreApplication, so these cases need no display; the event loop is all they use.
QTEST_GUILESS_MAIN(TestHotkeyManager)
#include "tst_hotkeymanager.moc"
