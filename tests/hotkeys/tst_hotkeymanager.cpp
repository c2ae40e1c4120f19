/*
 * Plays key presses, shortcuts and commands into HotkeyManager through a fake keyboard and checks
 * what the dictation engine, recorder and text output do in response. Key events and setting
 * changes take effect once the event loop runs, so tests call ablaufen after them, and
 * warteBisFertig where a recording has to be processed to its end. Commands given through befehl
 * act at once. init builds a new set of fakes with an installed manager for each test; cleanup
 * first lets hanging transcriptions go, then takes the manager down before the engine it refers
 * to.
 */
#include "EngineFakes.h"
#include "core/AppSettings.h"
#include "core/DictationEngine.h"
#include "core/Schluesselbund.h"
#include "core/Text.h"
#include "hotkeys/HotkeyManager.h"
#include "modes/AppModus.h"
#include "modes/EigeneModiSpeicher.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"
#include "platform/fake/FakeTastatur.h"

#include <QCoroTask>
#include <QFile>
#include <QTest>

// Holds the fakes and the manager under test. HotkeyManager gets them by reference, so each of
// them has to stay alive as long as m_hotkeys does.
class TestHotkeyManager : public QObject {
    Q_OBJECT

    std::unique_ptr<EngineMitFakes> m_welt;
    // This pointer and the next two are borrowed from m_welt: init sets them anew, and they dangle
    // once cleanup has reset m_welt.
    FakeEinstellungsSpeicher* m_speicher = nullptr;
    FakeRecorder* m_recorder = nullptr;
    DictationEngine* m_engine = nullptr;
    std::unique_ptr<FakeDesktop> m_desktop;
    std::unique_ptr<FakeTastatur> m_tastatur;
    std::unique_ptr<FakeSelektionsAktionen> m_aktionen;
    // Declared last and so destroyed first, before the keyboard, desktop and actions it refers to.
    std::unique_ptr<HotkeyManager> m_hotkeys;

    // Runs the events that are pending now and does not wait for later ones; work that finishes on
    // its own time needs warteBisFertig.
    void ablaufen() { QCoreApplication::processEvents(); }
    // Keeps the event loop turning while it polls, which lets the processing move on; it gives up
    // after QTest's default time-out.
    void warteBisFertig() { QTRY_VERIFY(!m_engine->isProcessing()); }

private Q_SLOTS:
    void init()
    {
        m_welt = std::make_unique<EngineMitFakes>();
        m_speicher = m_welt->speicher.get();
        m_recorder = m_welt->recorder.get();
        m_engine = m_welt->engine.get();
        m_desktop = std::make_unique<FakeDesktop>();
        m_tastatur = std::make_unique<FakeTastatur>();
        m_aktionen = std::make_unique<FakeSelektionsAktionen>();
        m_hotkeys = std::make_unique<HotkeyManager>(
            *m_tastatur, *m_engine, *m_desktop, *m_welt->settings, *m_speicher, *m_welt->eigeneModi, *m_aktionen);
        // Registration is a step of its own after construction, which lets a test set refusals on
        // the keyboard in between.
        m_hotkeys->install();
    }
    void cleanup()
    {
        // befehle makes transcriptions hang. Without this release, a test that returned early from
        // a failed check would leave the engine processing and the wait below would run into its
        // time-out.
        m_welt->fabrik->transkriptionFreigeben();
        warteBisFertig();
        // The manager goes first, since it holds references into m_welt and to the keyboard, which
        // the next init replaces.
        m_hotkeys.reset();
        m_welt.reset();
    }

    void kuerzelRegistriert()
    {
        // Compares the whole table, so a shortcut that is missing, added, renumbered or moved to
        // another key fails here.
        QCOMPARE(m_tastatur->registriert,
            (QHash<int, Qt::Key> {{1, Qt::Key_A}, {2, Qt::Key_E}, {3, Qt::Key_P}, {4, Qt::Key_S}, {5, Qt::Key_R}}));
    }

    void rechtesAltHalten()
    {
        m_tastatur->druecken(KEY_RIGHTALT);
        ablaufen();
        QVERIFY(m_engine->isRecording());
        QCOMPARE(m_engine->activeMode(), Mode::normal);
        QCOMPARE(m_hotkeys->activePushToTalk(), Mode::normal);
        // Right Control pressed and released meanwhile changes nothing.
        m_tastatur->druecken(KEY_RIGHTCTRL, Qt::AltModifier);
        // Right Control is a push-to-talk key itself. Its release must not end the recording,
        // which belongs to right Alt.
        m_tastatur->loslassen(KEY_RIGHTCTRL, Qt::AltModifier);
        ablaufen();
        QVERIFY(m_engine->isRecording());
        m_tastatur->loslassen(KEY_RIGHTALT);
        ablaufen();
        QVERIFY(!m_engine->isRecording());
        QVERIFY(m_engine->isProcessing());
        // The push-to-talk state is cleared by the release itself, while the engine is still busy
        // with the recording.
        QVERIFY(!m_hotkeys->activePushToTalk());
    }

    // A push-to-talk key we take is never left alone for the menu bar or the launcher; a key
    // we leave to others (part of Ctrl+Alt, or while a result is processed) is not touched.
    void alleinMaskiert_data()
    {
        QTest::addColumn<int>("taste");
        // Stored as a plain int and turned back into modifiers when the key is pressed.
        QTest::addColumn<int>("dazu"); // Qt::KeyboardModifiers held besides
        QTest::addColumn<bool>("beschaeftigt");
        QTest::addColumn<bool>("maskiert");
        QTest::newRow("right Alt") << KEY_RIGHTALT << 0 << false << true;
        QTest::newRow("right Super") << KEY_RIGHTMETA << 0 << false << true;
        QTest::newRow("right Ctrl") << KEY_RIGHTCTRL << 0 << false << true;
        // The same key as in the first row: the modifier held with it decides that it is left to
        // others.
        QTest::newRow("Alt of Ctrl+Alt") << KEY_RIGHTALT << int(Qt::ControlModifier) << false << false;
        QTest::newRow("while processing") << KEY_RIGHTMETA << 0 << true << false;
        // Left Alt is no push-to-talk key, so it is not masked even when pressed alone.
        QTest::newRow("left Alt") << KEY_LEFTALT << 0 << false << false;
    }
    void alleinMaskiert()
    {
        QFETCH(int, taste);
        QFETCH(int, dazu);
        QFETCH(bool, beschaeftigt);
        QFETCH(bool, maskiert);
        // The shortcut starts a dictation and its second press ends it, which leaves the engine
        // processing when the key under test goes down.
        if (beschaeftigt) {
            m_tastatur->kuerzel(HotkeyManager::emoji);
            ablaufen();
            m_tastatur->kuerzel(HotkeyManager::emoji);
            ablaufen();
            QVERIFY(m_engine->isProcessing());
        }
        m_tastatur->druecken(taste, Qt::KeyboardModifiers(dazu));
        ablaufen();
        QCOMPARE(m_tastatur->maskiert, maskiert ? QList<int> {taste} : QList<int> {});
        m_tastatur->loslassen(taste, Qt::KeyboardModifiers(dazu));
        ablaufen();
        // The release adds no second masking: a key that was taken stays at one entry, one left
        // alone at none.
        QCOMPARE(m_tastatur->maskiert.size(), maskiert ? 1 : 0);
    }

    // AltGr+Q types "@", right Ctrl+C copies, right Super+arrow moves a window: typing with
    // a push-to-talk key held is not dictation.
    void tasteWaehrendPushToTalkVerwirft_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("AltGr") << KEY_RIGHTALT;
        QTest::newRow("right Super") << KEY_RIGHTMETA;
        QTest::newRow("right Ctrl") << KEY_RIGHTCTRL;
    }
    // Covers a key typed during a hold: the recording is dropped, the rest of the hold is ignored,
    // and the push-to-talk key is ready again afterwards.
    void tasteWaehrendPushToTalkVerwirft()
    {
        QFETCH(int, code);
        // Key down and the typed key arrive together, before either step has run: the
        // recording still starts at key-down and is then thrown away.
        m_tastatur->druecken(code);
        m_tastatur->taste();
        ablaufen();
        // One start, although nothing is recording any more: this tells a recording that was
        // thrown away from one that never began.
        QCOMPARE(m_recorder->starts, 1);
        QVERIFY(!m_engine->isRecording());
        QVERIFY(!m_engine->isProcessing());
        QVERIFY(!m_hotkeys->activePushToTalk());
        QCOMPARE(m_engine->status(), QStringLiteral("Bereit"));
        // Throwing away includes the audio file, which must not stay on disk.
        QVERIFY(!QFile::exists(m_recorder->letzteDatei));

        // Further keys and the release change nothing; nothing was recognised or output.
        m_tastatur->taste();
        m_tastatur->loslassen(code);
        ablaufen();
        QCOMPARE(m_recorder->starts, 1);
        // An empty protocol and an empty output list show that the recording was neither sent to
        // recognition nor typed.
        QVERIFY(m_welt->fabrik->protokoll.isEmpty());
        QVERIFY(m_welt->ausgabe->ausgegeben.isEmpty());

        // The next plain hold dictates as usual.
        m_tastatur->druecken(code);
        ablaufen();
        QVERIFY(m_engine->isRecording());
        m_tastatur->loslassen(code);
        ablaufen();
        warteBisFertig();
        // Exactly one output in the whole test, from this second hold; the dropped one added none
        // even later.
        QCOMPARE(m_welt->ausgabe->ausgegeben.size(), 1);
    }

    // A toggled dictation runs on while the user types.
    void tasteWaehrendUmschaltDiktat()
    {
        m_tastatur->kuerzel(HotkeyManager::aufmass);
        ablaufen();
        QVERIFY(m_engine->isRecording());
        // The same typed key that drops a push-to-talk recording. Here no key is being held for
        // the recording, so it must go on until the shortcut comes again.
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
        m_tastatur->druecken(KEY_RIGHTALT);
        ablaufen();
        QVERIFY(m_engine->isRecording());
        // The push-to-talk state is cleared before the recording is stopped, so the later release
        // finds no hold to end.
        m_hotkeys->setActivePushToTalk(std::nullopt);
        m_engine->stopAndProcess();
        warteBisFertig();
        // Taken after processing has ended, so that a difference below can only come from the
        // release.
        const int aufnahmen = m_recorder->starts;
        const QStringList ausgegeben = m_welt->ausgabe->ausgegeben;
        m_tastatur->loslassen(KEY_RIGHTALT);
        ablaufen();
        QCOMPARE(m_recorder->starts, aufnahmen);
        QCOMPARE(m_welt->ausgabe->ausgegeben, ausgegeben);
        // Still the result of the finished dictation: the release did not put the status back to
        // ready.
        QCOMPARE(m_engine->status(), QStringLiteral("Fertig: Velo"));
    }

    void rechteStrgDannAltS()
    {
        m_tastatur->druecken(KEY_RIGHTCTRL);
        ablaufen();
        QCOMPARE(m_engine->activeMode(), Mode::polnisch);
        QVERIFY(m_engine->isRecording());
        // Alt joins: a shortcut is being typed, not push-to-talk.
        m_tastatur->druecken(KEY_LEFTALT, Qt::ControlModifier);
        // Sent without running the events in between, as with fast typing: dropping the recording
        // and carrying out the shortcut both have to work from one pass of the event loop.
        m_tastatur->kuerzel(HotkeyManager::vorlesen);
        ablaufen();
        QVERIFY(!m_engine->isRecording());
        QVERIFY(!m_engine->isProcessing());
        QCOMPARE(m_engine->status(), QStringLiteral("Bereit"));
        // The shortcut is carried out although its first key had begun a recording.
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

        // Second round: a recording begun with one shortcut is ended by a different one.
        m_tastatur->kuerzel(HotkeyManager::aufmass);
        ablaufen();
        m_tastatur->kuerzel(HotkeyManager::emoji);
        ablaufen();
        QVERIFY(!m_engine->isRecording());
        warteBisFertig();
        // Two starts, one for each round. Had the emoji shortcut ended the recording and begun its
        // own, there would be three.
        QCOMPARE(m_recorder->starts, 2); // ⌃⌥E stopped, it started nothing
        // The entry carries the mode the recording began with, not that of the shortcut that ended
        // it.
        QCOMPARE(m_engine->history().first().mode, Mode::aufmass);
    }

    // Each shortcut another program owns is named in the log; the rest work.
    void belegteKuerzelImLog()
    {
        // The manager refers to the keyboard, so it has to go before the keyboard is replaced.
        m_hotkeys.reset();
        m_tastatur = std::make_unique<FakeTastatur>();
        // Refusals must be in place before install, which is when the shortcuts are requested.
        m_tastatur->verweigert.insert(HotkeyManager::emoji, KuerzelAnmeldung::belegt);
        m_tastatur->verweigert.insert(HotkeyManager::vorlesen, KuerzelAnmeldung::belegt);
        m_hotkeys = std::make_unique<HotkeyManager>(
            *m_tastatur, *m_engine, *m_desktop, *m_welt->settings, *m_speicher, *m_welt->eigeneModi, *m_aktionen);
        // QTest fails the test if an announced message does not come, so these two lines are the
        // check that each refused shortcut is logged with its reason and what is lost.
        QTest::ignoreMessage(QtCriticalMsg, "Strg+Alt+E nicht verfügbar (belegt) – Emoji-Diktat per Kürzel aus");
        QTest::ignoreMessage(QtCriticalMsg, "Strg+Alt+S nicht verfügbar (belegt) – Vorlesen per Kürzel aus");
        m_hotkeys->install();
        // Five shortcuts less the two refused ones: a refusal does not stop the others from being
        // registered.
        QCOMPARE(m_tastatur->registriert.keys().size(), 3);
        QVERIFY(m_tastatur->registriert.contains(HotkeyManager::aufmass));
    }

    void umschreibenFolgtDerEinstellung()
    {
        QVERIFY(m_hotkeys->umschreibenRegistriert());
        // Switching the setting off gives the shortcut back while the program runs, and switching
        // it on takes the same key again, without a new install.
        m_speicher->setzen(SettingsKey::auswahlUmschreiben, false);
        ablaufen();
        QVERIFY(!m_tastatur->registriert.contains(HotkeyManager::umschreiben));
        m_speicher->setzen(SettingsKey::auswahlUmschreiben, true);
        ablaufen();
        QCOMPARE(m_tastatur->registriert.value(HotkeyManager::umschreiben), Qt::Key_R);
    }

    void umschreibenVerweigert()
    {
        // init has registered the shortcut already. It is switched off first so that switching it
        // on asks the keyboard again and meets the refusal.
        m_speicher->setzen(SettingsKey::auswahlUmschreiben, false);
        ablaufen();
        m_tastatur->verweigert.insert(HotkeyManager::umschreiben, KuerzelAnmeldung::unbekannteTaste);
        QTest::ignoreMessage(QtCriticalMsg,
            "Strg+Alt+R nicht verfügbar (Taste fehlt in der Tastaturbelegung) – Markierung umschreiben aus");
        m_speicher->setzen(SettingsKey::auswahlUmschreiben, true);
        ablaufen();
        // The setting is on, but this tells what the keyboard granted; the two can differ.
        QVERIFY(!m_hotkeys->umschreibenRegistriert());
        m_tastatur->kuerzel(HotkeyManager::umschreiben);
        ablaufen();
        QCOMPARE(m_aktionen->umschreiben, 1); // a press that still arrives is carried out
    }

    void rechterSuperWaehrendVerarbeitung()
    {
        m_tastatur->kuerzel(HotkeyManager::emoji);
        ablaufen();
        m_tastatur->kuerzel(HotkeyManager::emoji);
        ablaufen();
        QVERIFY(m_engine->isProcessing());
        m_tastatur->druecken(KEY_RIGHTMETA);
        ablaufen();
        QVERIFY(!m_hotkeys->activePushToTalk());
        // The one start is that of the emoji dictation. The press is ignored, not kept for when
        // processing ends, and the release below does nothing either.
        QCOMPARE(m_recorder->starts, 1);
        m_tastatur->loslassen(KEY_RIGHTMETA);
        ablaufen();
        QCOMPARE(m_recorder->starts, 1);
    }

    void rechterSuperNimmtDenModusDerAnwendung()
    {
        AppModusZuordnung z;
        z.appId = QStringLiteral("org.kde.kate");
        z.modus = QStringLiteral("emoji");
        // The mapping is stored before the key goes down, and the focused application has the same
        // appId, which is what links the two.
        AppModus::speichern(*m_speicher, {z});
        m_desktop->setFokussiert(FokussierteAnwendung {7, QStringLiteral("org.kde.kate")});
        m_tastatur->druecken(KEY_RIGHTMETA);
        ablaufen();
        QCOMPARE(m_engine->activeMode(), Mode::emoji);
        // The two modes differ on purpose: the engine records in the application's mode, emoji,
        // while the push-to-talk state keeps the key's own, plus. The release below must still end
        // this recording.
        QCOMPARE(m_hotkeys->activePushToTalk(), Mode::plus);
        m_tastatur->loslassen(KEY_RIGHTMETA);
        ablaufen();
        QVERIFY(m_engine->isProcessing());
    }

    // `velodikt ptt …` from the desktop's own key bindings, in every state of the engine.
    void befehle_data()
    {
        // How the engine is brought into its state before the command; befehle knows these four
        // words by their text.
        QTest::addColumn<QString>("vorher");
        QTest::addColumn<HotkeyManager::Befehl>("befehl");
        QTest::addColumn<bool>("aufnahme");
        QTest::addColumn<bool>("verarbeitung");
        QTest::addColumn<int>("starts");
        using B = HotkeyManager::Befehl;
        // Before: nothing, a recording the command or a held right Alt started, or processing.
        QTest::newRow("start") << "nichts" << B::start << true << false << 1;
        // A second start leaves the running recording alone: it neither restarts nor ends it, so
        // the count stays at one.
        QTest::newRow("start while recording") << "befehl" << B::start << true << false << 1;
        QTest::newRow("start while processing") << "verarbeitung" << B::start << false << true << 1;
        QTest::newRow("stop") << "befehl" << B::stop << false << true << 1;
        QTest::newRow("stop ends a held key's recording") << "taste" << B::stop << false << true << 1;
        // Nothing to stop and nothing started: the only row that ends with no start at all.
        QTest::newRow("stop without recording") << "nichts" << B::stop << false << false << 0;
        QTest::newRow("toggle starts") << "nichts" << B::umschalten << true << false << 1;
        QTest::newRow("toggle ends") << "befehl" << B::umschalten << false << true << 1;
        QTest::newRow("toggle while processing") << "verarbeitung" << B::umschalten << false << true << 1;
        QTest::newRow("cancel") << "befehl" << B::abbrechen << false << false << 1;
        QTest::newRow("cancel a held key's recording") << "taste" << B::abbrechen << false << false << 1;
    }
    // Transcriptions are made to hang here, so a recording that was stopped stays in processing
    // long enough to be checked.
    void befehle()
    {
        QFETCH(QString, vorher);
        QFETCH(HotkeyManager::Befehl, befehl);
        QFETCH(bool, aufnahme);
        QFETCH(bool, verarbeitung);
        QFETCH(int, starts);
        *m_welt->fabrik->transkriptionHaengt = true;
        // Processing is reached in two steps, a start and then a stop, so both words share this
        // start.
        if (vorher == QStringLiteral("befehl") || vorher == QStringLiteral("verarbeitung"))
            m_hotkeys->befehl(HotkeyManager::Befehl::start, Mode::aufmass);
        if (vorher == QStringLiteral("verarbeitung"))
            m_hotkeys->befehl(HotkeyManager::Befehl::stop, std::nullopt);
        if (vorher == QStringLiteral("taste"))
            m_tastatur->druecken(KEY_RIGHTALT);
        ablaufen();

        // Every command is given emoji, though the recording before it was begun in another mode.
        // Only a command that starts from idle may use it, as checked below.
        m_hotkeys->befehl(befehl, Mode::emoji);
        ablaufen();
        QCOMPARE(m_engine->isRecording(), aufnahme);
        QCOMPARE(m_engine->isProcessing(), verarbeitung);
        QCOMPARE(m_recorder->starts, starts);
        if (vorher == QStringLiteral("nichts") && aufnahme)
            QCOMPARE(m_engine->activeMode(), Mode::emoji);
        // True for the two cancel rows. Stopping without a recording has zero starts, so there is
        // no file to look for.
        if (!aufnahme && !verarbeitung && starts > 0) // thrown away
            QVERIFY(!QFile::exists(m_recorder->letzteDatei));
        // A key that was held lets go afterwards: nothing more happens.
        if (vorher == QStringLiteral("taste")) {
            // The command also ends the hold. Otherwise the release below could act on a recording
            // that is already stopped or gone.
            QVERIFY(!m_hotkeys->activePushToTalk());
            m_tastatur->loslassen(KEY_RIGHTALT);
            ablaufen();
            QCOMPARE(m_engine->isRecording(), aufnahme);
            QCOMPARE(m_engine->isProcessing(), verarbeitung);
        }
        // Lets the hanging transcription finish. cleanup calls this as well, for the runs that
        // left at a failed check.
        m_welt->fabrik->transkriptionFreigeben();
    }

    // `velodikt ptt start --mode eigen`: the custom mode chosen last, with its instruction;
    // without any custom mode, Velo.
    void befehlEigenerModus_data()
    {
        QTest::addColumn<bool>("mitModi");
        QTest::addColumn<Mode>("erwartet");
        QTest::addColumn<QString>("status");
        QTest::newRow("custom modes stored") << true << Mode::eigen << QStringLiteral("Aufnahme läuft… (Zwei)");
        // With no custom mode to take, the command falls back to normal instead of being refused;
        // the status names it Velo.
        QTest::newRow("none stored") << false << Mode::normal << QStringLiteral("Aufnahme läuft… (Velo)");
    }
    void befehlEigenerModus()
    {
        QFETCH(bool, mitModi);
        QFETCH(Mode, erwartet);
        QFETCH(QString, status);
        if (mitModi) {
            EigenerModus eins, zwei;
            eins.name = QStringLiteral("Eins");
            eins.anweisung = QStringLiteral("Erste");
            zwei.name = QStringLiteral("Zwei");
            zwei.anweisung = QStringLiteral("Zweite");
            QVERIFY(QCoro::waitFor(m_welt->eigeneModi->sichern({eins, zwei})));
            // Written straight into the secret store, past eigeneModi, as the UTF-8 text of the
            // id. The second mode is chosen so that simply taking the first of the list would show
            // up as "Eins".
            m_welt->geheimnisse->setItem(SchluesselbundDienst::eigenerModusAktiv, Text::uuidText(zwei.id).toUtf8());
            // As at the start of the program: the remembered mode is read with the list.
            QCoro::waitFor(m_welt->eigeneModi->vorladen());
        }
        m_hotkeys->befehl(HotkeyManager::Befehl::start, Mode::eigen);
        // Checked without running the event loop: a command takes effect within the call, unlike a
        // key press.
        QVERIFY(m_engine->isRecording());
        QCOMPARE(m_engine->activeMode(), erwartet);
        QCOMPARE(m_engine->status(), status);
        // Ends the recording here, since cleanup waits for processing only.
        m_hotkeys->befehl(HotkeyManager::Befehl::abbrechen, std::nullopt);
    }

    void befehlOhneModusNimmtDenDerAnwendung()
    {
        AppModusZuordnung z;
        z.appId = QStringLiteral("org.kde.kate");
        z.modus = QStringLiteral("polnisch");
        AppModus::speichern(*m_speicher, {z});
        m_desktop->setFokussiert(FokussierteAnwendung {7, QStringLiteral("org.kde.kate")});
        m_hotkeys->befehl(HotkeyManager::Befehl::umschalten, std::nullopt);
        // The mode was left open with nullopt, so the focused application's mapping decides:
        // polnisch. The shortcut commands above name their mode themselves.
        QCOMPARE(m_engine->activeMode(), Mode::polnisch);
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
        // Set before the manager is built, so that it sees this keyboard behaviour from the start.
        m_tastatur->freigabeUnsicher = kannFehlen;
        // Replaces the manager from init by one with a time-out of 30 ms. The new one is built
        // before the old one is destroyed, and install runs after both.
        m_hotkeys = std::make_unique<HotkeyManager>(*m_tastatur, *m_engine, *m_desktop, *m_welt->settings, *m_speicher,
            *m_welt->eigeneModi, *m_aktionen, std::chrono::milliseconds(30));
        m_hotkeys->install();

        // A release within the time-out dictates as usual, and the time-out no longer runs.
        m_tastatur->druecken(KEY_RIGHTALT);
        ablaufen();
        QVERIFY(m_engine->isRecording());
        m_tastatur->loslassen(KEY_RIGHTALT);
        ablaufen();
        warteBisFertig();
        QCOMPARE(m_welt->ausgabe->ausgegeben.size(), 1);

        m_tastatur->druecken(KEY_RIGHTALT);
        ablaufen();
        QVERIFY(m_engine->isRecording());
        if (kannFehlen) {
            // No release is sent. The recording must end by the time-out alone, and as a dropped
            // one, so nothing goes into processing.
            QTRY_VERIFY(!m_engine->isRecording());
            QVERIFY(!m_engine->isProcessing());
            QVERIFY(!m_hotkeys->activePushToTalk());
            QVERIFY(!QFile::exists(m_recorder->letzteDatei));
            // The late release does nothing.
            m_tastatur->loslassen(KEY_RIGHTALT);
            ablaufen();
            // Still the one output from the first hold: the timed-out recording is not typed, not
            // even after the late release.
            QCOMPARE(m_welt->ausgabe->ausgegeben.size(), 1);
        } else {
            // Well past the time-out the key is still held and still records.
            QTest::qWait(200);
            // 200 ms is more than six times the time-out, so a timer that ran in spite of reliable
            // releases would have ended the recording by now.
            QVERIFY(m_engine->isRecording());
            m_tastatur->loslassen(KEY_RIGHTALT);
            ablaufen();
            warteBisFertig();
            // The long hold dictates like a short one, giving the second output.
            QCOMPARE(m_welt->ausgabe->ausgegeben.size(), 2);
        }
    }

    void altMitStrgIstKeinPushToTalk()
    {
        // Ctrl is already down when right Alt arrives, so this is the beginning of a shortcut and
        // no recording starts.
        m_tastatur->druecken(KEY_RIGHTALT, Qt::ControlModifier);
        ablaufen();
        QVERIFY(!m_engine->isRecording());
        // A release of a key that started nothing stops nothing.
        m_tastatur->kuerzel(HotkeyManager::polnisch);
        ablaufen();
        m_tastatur->loslassen(KEY_RIGHTALT);
        ablaufen();
        // The recording belongs to the shortcut. Right Alt is a push-to-talk key, but its release
        // counts only if its own press began a recording.
        QVERIFY(m_engine->isRecording());
        // The same shortcut ends the recording, so cleanup has just the processing to wait for.
        m_tastatur->kuerzel(HotkeyManager::polnisch);
        ablaufen();
    }
};

// Runs with a QCoreApplication and no display: the event loop that the queued steps need is there,
// and keyboard and desktop are fakes.
QTEST_GUILESS_MAIN(TestHotkeyManager)
#include "tst_hotkeymanager.moc"
