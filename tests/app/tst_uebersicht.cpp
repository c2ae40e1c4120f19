// The tray item and its overview, on a real X server (the overview is a popup window that
// must close when the user clicks elsewhere).
#include "BesprechungsFakes.h"
#include "EngineFakes.h"
#include "StilleAnzeigen.h"
#include "app/EinzelInstanz.h"
#include "app/TraySymbol.h"
#include "core/AppSettings.h"
#include "core/DictationEngine.h"
#include "core/HinweisAnzeige.h"
#include "core/Schluesselbund.h"
#include "platform/Plattform.h"
#include "platform/Tastenbeschriftung.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"
#include "platform/freedesktop/PortalTastatur.h"
#include "platform/wayland/SwayTastatur.h"
#include "ui/UebersichtView.h"
#include "vocabulary/WortVorschlaege.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
// Xlib last: its macros clash with Qt names.
#include "XTestEingabe.h"

namespace {

// QStringList::contains matches a whole entry, so each of these must equal the text in the view to
// the letter. Change a wording here along with the view: the rows that expect a text are what give
// the checks for its absence a meaning.
const QString akzeptanzWarnung = QStringLiteral("Automatisches Einfügen ist gesperrt");
const QString xtestGrund = QStringLiteral("Automatisches Einfügen nicht möglich – der X-Server bietet kein XTest. Der "
                                          "Text bleibt in der Zwischenablage (Strg+V).");
const QString atspiWarnung = QStringLiteral(
    "Barrierefreiheit (AT-SPI) nicht erreichbar – ein Wechsel in ein anderes Feld wird nicht erkannt.");
const QString keyWarnung = QStringLiteral("Kein OpenAI-Key hinterlegt");
const QString umschreibenZeile = QStringLiteral("Markierung umschreiben");

} // namespace

using namespace std::chrono_literals;

// Every test, and every data row, runs against a fresh set of fakes that init() builds and
// cleanup() takes down. Views and trays are locals of the tests, so they are gone before the fakes
// they were built on.
class TestUebersicht : public QObject {
    Q_OBJECT

    std::unique_ptr<EngineMitFakes> m_welt;
    std::unique_ptr<FakeDesktop> m_desktop;
    // Counts the runs of the default quit action. init() sets it back to 0, so a test can ask for
    // an exact number.
    int m_beendet = 0;
    // Removed with its content after each test. Tests that take the first *.md file of the meeting
    // folder rely on no other test's file being there.
    std::unique_ptr<QTemporaryDir> m_ablage;
    std::unique_ptr<FakeOberflaeche> m_oberflaeche;
    // The meeting's callback holds a plain pointer to this object, so it must outlive
    // m_besprechung.
    std::unique_ptr<FakeKi> m_ki;
    std::unique_ptr<Besprechung> m_besprechung;

    // Only forms the path and creates nothing. besprechungNichtGespeichert() needs that, as it
    // puts a file in this very place.
    QString besprechungsOrdner() const { return m_ablage->filePath(QStringLiteral("Besprechungen")); }

    // The view gets a plain pointer to m_besprechung and must be destroyed before cleanup() resets
    // it.
    std::unique_ptr<UebersichtView> viewMitBesprechung()
    {
        UebersichtView::Aktionen aktionen;
        aktionen.beenden = [this] { ++m_beendet; };
        return std::make_unique<UebersichtView>(*m_welt->engine, *m_welt->settings, *m_welt->speicher, *m_desktop,
            Tastenbeschriftung {}, std::move(aktionen), m_besprechung.get());
    }

    // Finds a button by its exact text among those on screen. The view hides buttons rather than
    // deleting them, so a null result means "not on offer now", whether the button is hidden or
    // missing. Nothing counts as visible before the view is shown, so call show() first, and check
    // for null before clicking.
    static QPushButton* knopf(const QWidget* v, const QString& text)
    {
        const auto knoepfe = v->findChildren<QPushButton*>();
        const auto it = std::find_if(
            knoepfe.cbegin(), knoepfe.cend(), [&](QPushButton* k) { return k->text() == text && k->isVisible(); });
        return it == knoepfe.cend() ? nullptr : *it;
    }

    // Builds a view without a meeting. Only a missing quit action is filled in; the others stay
    // empty, which is why zeilen() finds no link to the settings.
    std::unique_ptr<UebersichtView> view(UebersichtView::Aktionen aktionen = {}, Tastenbeschriftung tasten = {})
    {
        if (!aktionen.beenden)
            aktionen.beenden = [this] { ++m_beendet; };
        return std::make_unique<UebersichtView>(
            *m_welt->engine, *m_welt->settings, *m_welt->speicher, *m_desktop, std::move(tasten), std::move(aktionen));
    }
    // Runs one whole dictation with the text the fake recognises. Processing ends on the event
    // loop, so the helper has to keep that running; the view may follow a little later still, and
    // callers wait for its text themselves.
    void diktieren()
    {
        m_welt->engine->startRecording(Mode::normal);
        m_welt->engine->stopAndProcess();
        QTRY_VERIFY(!m_welt->engine->isProcessing());
    }

private Q_SLOTS:
    // The fakes come first, as the meeting at the end is built from parts of them.
    void init()
    {
        m_welt = std::make_unique<EngineMitFakes>();
        m_desktop = std::make_unique<FakeDesktop>();
        m_beendet = 0;
        m_ablage = std::make_unique<QTemporaryDir>();
        m_oberflaeche = std::make_unique<FakeOberflaeche>();
        m_ki = std::make_unique<FakeKi>();
        // The callback captures the pointer, not the member: a FakeKi put into m_ki later would
        // not be used. Tests therefore change the answer inside the object and leave the object in
        // place.
        m_besprechung = std::make_unique<Besprechung>(
            *m_welt->recorder, *m_welt->fabrik, *m_welt->settings, *m_welt->schluesselbund,
            [ki = m_ki.get()](QString text, Mode mode, QString prompt) { return ki->umschreiben(text, mode, prompt); },
            *m_oberflaeche, BesprechungsAblage {besprechungsOrdner(), {besprechungsOrdner()}});
    }
    // The reverse of init(): the meeting goes before the AI, the surface and the world it was
    // built on.
    void cleanup()
    {
        m_besprechung.reset();
        m_ki.reset();
        m_oberflaeche.reset();
        m_ablage.reset();
        m_desktop.reset();
        m_welt.reset();
    }

    // "da" lists texts that must be in the view, "fehlt" those that must not. The values of a row
    // are streamed in the order of the columns, so a new column needs a value at the same place in
    // each row.
    void zeilen_data()
    {
        QTest::addColumn<bool>("openAIKey");
        QTest::addColumn<bool>("autoPaste");
        QTest::addColumn<bool>("tasten");
        QTest::addColumn<bool>("felder");
        QTest::addColumn<bool>("umschreiben");
        QTest::addColumn<QStringList>("da");
        QTest::addColumn<QStringList>("fehlt");
        QTest::newRow("no key, on-device engine")
            << false << true << true << true << true << QStringList {keyWarnung, umschreibenZeile}
            << QStringList {akzeptanzWarnung, atspiWarnung};
        // Each cause says what it is, in the words of this desktop.
        QTest::newRow("key, no XTest") << true << true << false << true << true
                                       << QStringList {akzeptanzWarnung, xtestGrund}
                                       << QStringList {keyWarnung, atspiWarnung};
        // The keys can be sent here and only the fields cannot be watched, so the paste warning
        // and its reason must both stay away.
        QTest::newRow("no accessibility bus") << true << true << true << false << true << QStringList {atspiWarnung}
                                              << QStringList {akzeptanzWarnung, xtestGrund};
        // Both abilities are missing, yet neither is reported: the two warnings matter only while
        // automatic pasting is switched on.
        QTest::newRow("no auto paste, neither") << true << false << false << false << true << QStringList {}
                                                << QStringList {akzeptanzWarnung, atspiWarnung};
        // Switching the feature off takes away its key label as well as its name.
        QTest::newRow("rewriting off") << true << true << true << true << false << QStringList {}
                                       << QStringList {umschreibenZeile, QStringLiteral("Strg + Alt + R")};
    }
    void zeilen()
    {
        QFETCH(bool, openAIKey);
        QFETCH(bool, autoPaste);
        QFETCH(bool, tasten);
        QFETCH(bool, felder);
        QFETCH(bool, umschreiben);
        QFETCH(QStringList, da);
        QFETCH(QStringList, fehlt);
        // The fake's "modell" keeps its default here, and a missing key then shows as keyWarnung.
        // einrichtungFehlt() sets it to false and expects that text to be absent.
        m_welt->speicher->setzen(SettingsKey::sttEngine, QStringLiteral("apple"));
        m_welt->settings->setHasOpenAIKey(openAIKey);
        m_welt->settings->setAutoPaste(autoPaste);
        m_welt->speicher->setzen(SettingsKey::auswahlUmschreiben, umschreiben);
        // Set before the view is built, so the rows do not depend on the view noticing a later
        // change of the desktop.
        m_desktop->tasten = tasten;
        m_desktop->felder = felder;
        const auto v = view();
        QCoreApplication::processEvents();
        const QStringList texte = v->texte();
        for (const QString& t : std::as_const(da))
            QVERIFY2(texte.contains(t), qPrintable(t));
        for (const QString& t : std::as_const(fehlt))
            QVERIFY2(!texte.contains(t), qPrintable(t));
        // Always there, in this order.
        const QStringList immer {QStringLiteral("Velodikt"), QStringLiteral("Status"), QStringLiteral("Bereit"),
            QStringLiteral("Shortcuts (halten & sprechen)"), QStringLiteral("Velo"), QStringLiteral("Alt Gr"),
            QStringLiteral("Velo Plus"), QStringLiteral("Super rechts"), QStringLiteral("Aufmaß"),
            QStringLiteral("Emoji Mode"), QStringLiteral("Beenden")};
        // Starts at -1 so that a first entry at index 0 passes. A missing text has index -1, which
        // is never greater than the last place found, so the one comparison catches both a wrong
        // order and a gap.
        qsizetype vorher = -1;
        for (const QString& t : immer) {
            const qsizetype stelle = texte.indexOf(t);
            QVERIFY2(stelle > vorher, qPrintable(t));
            vorher = stelle;
        }
        // No settings window yet: no link to one.
        QVERIFY(!texte.contains(QStringLiteral("Einstellungen…")));
    }

    // The keys are named as the desktop binds them: on sway right Control holds for Velo, on
    // Plasma Super+Space, on GNOME a shortcut of the user's own.
    void tastenDesDesktops_data()
    {
        // The first column only picks the set of key names in the test; the other two are the
        // labels expected for Velo and Velo Plus.
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("velo");
        QTest::addColumn<QString>("app");
        QTest::newRow("sway") << QStringLiteral("sway") << QStringLiteral("Strg rechts")
                              << QStringLiteral("Super rechts");
        QTest::newRow("Plasma") << QStringLiteral("Plasma") << QStringLiteral("Super+Leertaste")
                                << QStringLiteral("Super+Umschalt+Leertaste");
        QTest::newRow("GNOME") << QStringLiteral("GNOME") << QStringLiteral("eigenes Tastenkürzel")
                               << QStringLiteral("eigenes Tastenkürzel (--mode app)");
    }
    void tastenDesDesktops()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, velo);
        QFETCH(QString, app);
        // Any name other than sway and Plasma falls through to the names for a desktop without
        // bindings, so a new row needs its own branch here.
        const auto v = view({},
            desktop == QStringLiteral("sway")         ? SwayTastatur::tasten()
                : desktop == QStringLiteral("Plasma") ? PortalTastatur::tasten()
                                                      : Plattform::tastenOhneBindung());
        const QStringList texte = v->texte();
        // "Alt Gr" is the label of a default Tastenbeschriftung, as zeilen() shows. Its absence
        // proves that the names passed in replaced the default.
        QVERIFY(!texte.contains(QStringLiteral("Alt Gr")));
        // The key stands two entries after the name of its mode, with one text between them: a
        // name at 5 puts the key at 7. If both were missing this would compare -1 with 1 and still
        // fail.
        QCOMPARE(texte.indexOf(velo), texte.indexOf(QStringLiteral("Velo")) + 2);
        QCOMPARE(texte.indexOf(app), texte.indexOf(QStringLiteral("Velo Plus")) + 2);
    }

    // Nothing to dictate with (no model for the language, no key): a warning with the way
    // to the settings; it goes once a key is there.
    void einrichtungFehlt()
    {
        // With this engine, no model and no key, both ways to dictate are closed. A key alone is
        // enough to open one again, as the end of the test shows.
        m_welt->speicher->setzen(SettingsKey::sttEngine, QStringLiteral("apple"));
        m_welt->fabrik->modell = false;
        int geoeffnet = 0;
        UebersichtView::Aktionen aktionen;
        aktionen.einstellungenOeffnen = [&] { ++geoeffnet; };
        const auto v = view(std::move(aktionen));
        const QString warnung = QStringLiteral("Kein Sprachmodell für diese Sprache auf diesem Computer und kein "
                                               "OpenAI-Key – Diktieren ist noch nicht eingerichtet.");
        QVERIFY(v->texte().contains(warnung));
        // The key is named once, in the set-up row.
        QVERIFY(!v->texte().contains(keyWarnung));
        // knopf() would find nothing here, since this view is never shown and none of its buttons
        // counts as visible.
        QPushButton* oeffnen = nullptr;
        for (QPushButton* knopf : v->findChildren<QPushButton*>())
            if (knopf->text() == QStringLiteral("Einstellungen öffnen"))
                oeffnen = knopf;
        QVERIFY(oeffnen);
        // click() triggers the button directly and needs no window on screen, unlike a simulated
        // mouse press.
        oeffnen->click();
        QCOMPARE(geoeffnet, 1);
        m_welt->settings->setHasOpenAIKey(true);
        QTRY_VERIFY(!v->texte().contains(warnung));
    }

    void folgtDenEinstellungen()
    {
        const auto v = view();
        QVERIFY(v->texte().contains(umschreibenZeile));
        // Written to the store and not through a setter of the settings, so the view has to follow
        // changes of the store itself.
        m_welt->speicher->setzen(SettingsKey::auswahlUmschreiben, false);
        QTRY_VERIFY(!v->texte().contains(umschreibenZeile));
    }

    // Built once: a dictation with its status lines and result changes what the widgets say,
    // not the widgets (a control in use, a selection or the focus would go with them).
    void aendertNurInhalte()
    {
        const auto v = view();
        v->show();
        // Pointers, kept only to be compared and never followed. A widget that was added, deleted
        // or built anew would make the list at the end differ.
        const QList<QWidget*> vorher = v->findChildren<QWidget*>();
        diktieren();
        QTRY_VERIFY(v->texte().contains(QStringLiteral("Letztes Ergebnis")));
        QVERIFY(v->texte().contains(m_welt->engine->status()));
        QCOMPARE(v->findChildren<QWidget*>(), vorher);
    }

    // The user selects part of the last result to copy it; a new status line meanwhile
    // (a dictation starting) must not take the selection away.
    void auswahlImErgebnisBleibt()
    {
        // The selection below counts characters of this sentence: "Fenster" and the space take 0
        // to 7, so "im Bad" starts at 8 and is 6 long.
        m_welt->fabrik->erkennung = QStringLiteral("Fenster im Bad zwanzig mal dreißig");
        const auto v = view();
        diktieren();
        QTRY_VERIFY(v->findChild<QLabel*>(QStringLiteral("letztesErgebnis")));
        v->findChild<QLabel*>(QStringLiteral("letztesErgebnis"))->setSelection(8, 6);
        // The new status has to reach the view before the selection is checked; otherwise the test
        // would pass without any refresh having happened.
        m_welt->engine->startRecording(Mode::normal);
        QTRY_VERIFY(v->texte().contains(m_welt->engine->status()));
        const auto* ergebnis = v->findChild<QLabel*>(QStringLiteral("letztesErgebnis"));
        QVERIFY(ergebnis);
        QCOMPARE(ergebnis->selectedText(), QStringLiteral("im Bad"));
        m_welt->engine->verwerfen();
    }

    void letztesErgebnisScrollt()
    {
        // 45 characters times 30 gives 1350, far more than fits into an area 100 pixels high at
        // the width of the overview.
        m_welt->fabrik->erkennung = QStringLiteral("Ein sehr langer Satz über das Aufmaß im Bad. ").repeated(30);
        const auto v = view();
        QVERIFY(!v->texte().contains(QStringLiteral("Letztes Ergebnis")));
        diktieren();
        QTRY_VERIFY(v->texte().contains(QStringLiteral("Letztes Ergebnis")));
        v->show();
        // Sizes are settled only once the window is shown and its layout events have run.
        QCoreApplication::processEvents();
        const auto* bereich = v->findChild<QScrollArea*>(QStringLiteral("ergebnisBereich"));
        QVERIFY(bereich);
        QTRY_VERIFY(bereich->isVisible());
        // The area stays at its height while the text inside is taller, so the text scrolls and
        // the overview does not grow with it.
        QCOMPARE(bereich->height(), 100);
        QVERIFY(bereich->widget()->height() > 100);
        // The overview takes the content's own size (the window manager may stretch a test window).
        QVERIFY2(v->sizeHint().height() < 700, qPrintable(QString::number(v->sizeHint().height())));
    }

    // Quitting goes through the action handed to the view, so a click raises the counter here and
    // the test program keeps running.
    void beendenKnopf()
    {
        const auto v = view();
        v->show();
        const auto knoepfe = v->findChildren<QPushButton*>();
        const auto it = std::find_if(
            knoepfe.cbegin(), knoepfe.cend(), [](QPushButton* k) { return k->text() == QStringLiteral("Beenden"); });
        QVERIFY(it != knoepfe.cend());
        QTest::mouseClick(*it, Qt::LeftButton);
        QCOMPARE(m_beendet, 1);
    }

    // The meeting area through a whole meeting whose summary fails at first.
    void besprechungsBereich()
    {
        // The last transcript is looked for in the joined texts because its button also carries a
        // file name: contains() on the list would compare whole entries and never match the
        // beginning alone.
        const auto v = viewMitBesprechung();
        v->show();
        QVERIFY(v->texte().contains(QStringLiteral("Vorher alle Teilnehmer fragen, ob mitgeschrieben werden darf.")));
        QVERIFY(knopf(v.get(), QStringLiteral("Besprechung aufnehmen")));
        QVERIFY(!v->texte().join(QLatin1Char('|')).contains(QStringLiteral("Letzte Mitschrift")));

        QTest::mouseClick(knopf(v.get(), QStringLiteral("Besprechung aufnehmen")), Qt::LeftButton);
        QTRY_VERIFY(v->texte().contains(QStringLiteral("Besprechung läuft · 0:00")));
        QVERIFY(!knopf(v.get(), QStringLiteral("Besprechung aufnehmen")));
        // The running line counts on by itself.
        QTRY_VERIFY_WITH_TIMEOUT(v->texte().contains(QStringLiteral("Besprechung läuft · 0:01")), 5000);

        // The first answer carries an error and false, the later one true and no error. The
        // transcript is still saved in the first case, and only the summary is left to be made
        // again.
        m_ki->antwort = {QStringLiteral("roh"), false, QStringLiteral("Claude: überlastet")};
        // Holds an answer back until weiter() is emitted, so that the state in between can be
        // seen. It stays set, which is why the second summary needs its own weiter().
        m_ki->anhalten = true;
        QTest::mouseClick(knopf(v.get(), QStringLiteral("Aufnahme beenden")), Qt::LeftButton);
        QTRY_VERIFY(v->texte().contains(QStringLiteral("Besprechung: Zusammenfassung und To-dos…")));
        Q_EMIT m_ki->weiter();
        // Read once and not polled, so the transcript must already be on disk by now. Without a
        // file, value(0) is empty and the name would be the bare prefix, which no button of a
        // saved meeting has. completeBaseName() drops only the last suffix.
        const QString name = QStringLiteral("Letzte Mitschrift öffnen: ")
            + QFileInfo(QDir(besprechungsOrdner()).entryList({QStringLiteral("*.md")}).value(0)).completeBaseName();
        QTRY_VERIFY(knopf(v.get(), name));
        QVERIFY(knopf(v.get(), QStringLiteral("Besprechung aufnehmen")));

        m_ki->antwort = {QStringLiteral("- Fenster bestellt"), true, std::nullopt};
        QTest::mouseClick(knopf(v.get(), QStringLiteral("Zusammenfassung erstellen")), Qt::LeftButton);
        QTRY_VERIFY(knopf(v.get(), QStringLiteral("Zusammenfassung wird erstellt…")));
        // Disabled while the request is under way, so a second click cannot ask for the same
        // summary twice.
        QVERIFY(!knopf(v.get(), QStringLiteral("Zusammenfassung wird erstellt…"))->isEnabled());
        Q_EMIT m_ki->weiter();
        QTRY_VERIFY(!knopf(v.get(), QStringLiteral("Zusammenfassung wird erstellt…")));
        // With the summary in the file only the link is left.
        QVERIFY(!knopf(v.get(), QStringLiteral("Zusammenfassung erstellen")));
        // Emptied so that the comparison below sees this click alone.
        m_oberflaeche->geoeffnet.clear();
        QTest::mouseClick(knopf(v.get(), name), Qt::LeftButton);
        QCOMPARE(m_oberflaeche->geoeffnet, QStringList {m_besprechung->phase().datei});
    }

    // The service's recognition failed: the overview offers to send the recording again.
    void erkennungWiederholen()
    {
        // Sends the recognition to the service: allowed in the settings, no model here, and a key
        // in the fake keychain. A single failure is lined up, so the first attempt fails and the
        // repeated one gets through.
        m_welt->settings->setBesprechungUeberOpenAI(true);
        m_welt->fabrik->modell = false;
        m_welt->geheimnisse->setItem(SchluesselbundDienst::openai, "sk-1");
        *m_welt->fabrik->inTeilen = {fehlschlag(QStringLiteral("OpenAI-Fehler: überlastet"))};
        const auto v = viewMitBesprechung();
        v->show();
        // Started at the meeting and not by the button, so the view has to follow a meeting that
        // it did not start.
        m_besprechung->startenMitRueckfrage();
        QTRY_VERIFY(knopf(v.get(), QStringLiteral("Aufnahme beenden")));
        // Must be announced before the click that causes it. QTest also fails the test if the
        // message never comes, so this checks the log entry too.
        QTest::ignoreMessage(QtCriticalMsg, "Besprechung: Erkennung fehlgeschlagen: OpenAI-Fehler: überlastet");
        QTest::mouseClick(knopf(v.get(), QStringLiteral("Aufnahme beenden")), Qt::LeftButton);
        QTRY_VERIFY(knopf(v.get(), QStringLiteral("Erkennung wiederholen")));
        QVERIFY(v->texte()
                    .join(QLatin1Char('|'))
                    .contains(QStringLiteral("Kein Text erkannt (OpenAI-Fehler: überlastet)")));

        QTest::mouseClick(knopf(v.get(), QStringLiteral("Erkennung wiederholen")), Qt::LeftButton);
        // The name is worked out inside the macro and so again at each poll: the file appears only
        // when the repeated recognition is done, and a name read once beforehand would be missing
        // it.
        QTRY_VERIFY(knopf(v.get(),
            QStringLiteral("Letzte Mitschrift öffnen: ")
                + QFileInfo(QDir(besprechungsOrdner()).entryList({QStringLiteral("*.md")}).value(0))
                      .completeBaseName()));
        QVERIFY(!knopf(v.get(), QStringLiteral("Erkennung wiederholen")));
    }

    void besprechungNichtGespeichert()
    {
        // A folder cannot be made where a file already is, so saving fails for every user. Taking
        // away permissions would not stop root.
        QFile sperre(besprechungsOrdner()); // a file where the folder should be
        QVERIFY(sperre.open(QIODevice::WriteOnly));
        sperre.close();
        const auto v = viewMitBesprechung();
        v->show();
        // Only the start of the message is fixed; what follows is left open.
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("^Besprechung: Speichern fehlgeschlagen")));
        m_besprechung->startenMitRueckfrage();
        QTRY_VERIFY(knopf(v.get(), QStringLiteral("Aufnahme beenden")));
        QTest::mouseClick(knopf(v.get(), QStringLiteral("Aufnahme beenden")), Qt::LeftButton);
        QTRY_VERIFY(v->texte().contains(
            QStringLiteral("Speichern fehlgeschlagen – Mitschrift unten kopieren. Die Aufnahme ist gesichert.")));
        // A known other text first, so the comparison cannot pass on something the clipboard
        // already held.
        QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
        QTest::mouseClick(knopf(v.get(), QStringLiteral("Mitschrift kopieren")), Qt::LeftButton);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), m_besprechung->ungespeichert().value());
    }

    // The view is built by hand, as the helpers do not pass suggestions on. It is declared after
    // the suggestions it points to and is therefore destroyed before them.
    void wortVorschlaege()
    {
        StilleHinweise stumm;
        m_welt->settings->setVocabulary(QStringLiteral("Aufmaß"));
        WortVorschlaege vorschlaege(*m_welt->speicher, *m_welt->settings, stumm);
        UebersichtView::Aktionen aktionen;
        aktionen.beenden = [] {};
        UebersichtView v(*m_welt->engine, *m_welt->settings, *m_welt->speicher, *m_desktop, Tastenbeschriftung {},
            std::move(aktionen), nullptr, &vorschlaege);
        v.show();
        QVERIFY(!v.texte().contains(QStringLiteral("Vorschläge für die Wortliste")));

        vorschlaege.anbieten({QStringLiteral("Meyer"), QStringLiteral("Ostkamp")});
        QTRY_VERIFY(v.texte().contains(QStringLiteral("Vorschläge für die Wortliste")));
        QVERIFY(v.texte().contains(QStringLiteral("Meyer")) && v.texte().contains(QStringLiteral("Ostkamp")));
        // Each suggestion has a button with this same text, so the place in the list decides which
        // word is taken.
        const auto uebernehmen = v.findChildren<QPushButton*>();
        const auto it = std::find_if(uebernehmen.cbegin(), uebernehmen.cend(),
            [](QPushButton* k) { return k->text() == QStringLiteral("Übernehmen"); });
        QVERIFY(it != uebernehmen.cend()); // the first row's: Meyer
        QTest::mouseClick(*it, Qt::LeftButton);
        QCOMPARE(m_welt->settings->vocabulary(), QStringLiteral("Aufmaß, Meyer"));
        QTRY_VERIFY(!v.texte().contains(QStringLiteral("Meyer")));

        QToolButton* verwerfen = nullptr;
        // The view needs a moment to bring the button up, so the search itself is polled and
        // leaves its last result in the variable. The accessible name holds the word and tells the
        // rows apart; the tooltip checked below does not.
        QTRY_VERIFY((verwerfen = [&]() -> QToolButton* {
            for (QToolButton* k : v.findChildren<QToolButton*>())
                if (k->accessibleName() == QStringLiteral("Vorschlag Ostkamp verwerfen") && k->isVisible())
                    return k;
            return nullptr;
        }()));
        QCOMPARE(verwerfen->toolTip(), QStringLiteral("Vorschlag verwerfen"));
        QTest::mouseClick(verwerfen, Qt::LeftButton);
        QTRY_VERIFY(!v.texte().contains(QStringLiteral("Vorschläge für die Wortliste")));
        // Only the dismissed word is remembered here. "Meyer" was accepted and went into the
        // vocabulary instead.
        QCOMPARE(
            m_welt->speicher->alsListe(SettingsKey::wortVorschlaegeVerworfen), QStringList {QStringLiteral("Ostkamp")});
    }

    void iconZeigtDieBesprechung()
    {
        // The tray takes the view over but only points to the meeting, so it has to go before
        // cleanup() does.
        TraySymbol tray(*m_welt->engine, Plattform::trayEintrag(), viewMitBesprechung(), m_besprechung.get());
        m_besprechung->startenMitRueckfrage();
        QTRY_COMPARE(tray.aktuellesSymbol(), QStringLiteral("media-record"));
        // A dictation meanwhile shows its own icon while it runs.
        m_welt->engine->startRecording(Mode::normal);
        // Recording a dictation takes precedence over the meeting. After it the processing icon
        // may show for a moment, so the next check waits until the meeting's icon is back.
        QTRY_COMPARE(tray.aktuellesSymbol(), QStringLiteral("microphone-sensitivity-muted"));
        m_welt->engine->stopAndProcess();
        QTRY_COMPARE(tray.aktuellesSymbol(), QStringLiteral("media-record"));
        m_besprechung->beenden();
        QTRY_COMPARE(tray.aktuellesSymbol(), QStringLiteral("audio-input-microphone"));
    }

    // The last row fixes the precedence: with both flags set, the recording's icon wins over the
    // meeting's.
    void symbol_data()
    {
        QTest::addColumn<bool>("aufnahme");
        QTest::addColumn<bool>("verarbeitung");
        QTest::addColumn<bool>("besprechung");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("idle") << false << false << false << QStringLiteral("audio-input-microphone");
        QTest::newRow("recording") << true << false << false << QStringLiteral("microphone-sensitivity-muted");
        QTest::newRow("processing") << false << true << false << QStringLiteral("audio-x-generic");
        QTest::newRow("meeting") << false << false << true << QStringLiteral("media-record");
        QTest::newRow("dictation during meeting")
            << true << false << true << QStringLiteral("microphone-sensitivity-muted");
    }
    void symbol()
    {
        QFETCH(bool, aufnahme);
        QFETCH(bool, verarbeitung);
        QFETCH(bool, besprechung);
        QFETCH(QString, symbol);
        QCOMPARE(TraySymbol::symbol(aufnahme, verarbeitung, besprechung), symbol);
    }

    void iconUndTooltipFolgenDerEngine()
    {
        TraySymbol tray(*m_welt->engine, Plattform::trayEintrag(), view());
        // Compared at once, without waiting: the tray must have its icon and tooltip from the
        // moment it is built, before the engine reports any change.
        QCOMPARE(tray.tooltip(), QStringLiteral("Velodikt – Bereit"));
        QCOMPARE(tray.aktuellesSymbol(), QStringLiteral("audio-input-microphone"));
        m_welt->engine->startRecording(Mode::normal);
        QTRY_COMPARE(tray.aktuellesSymbol(), QStringLiteral("microphone-sensitivity-muted"));
        QCOMPARE(tray.tooltip(), QStringLiteral("Velodikt – ") + m_welt->engine->status());
        m_welt->engine->stopAndProcess();
        QTRY_VERIFY(!m_welt->engine->isProcessing());
        QTRY_COMPARE(tray.aktuellesSymbol(), QStringLiteral("audio-input-microphone"));
        // Compared with the engine's own status and not with "Bereit", since a finished dictation
        // may leave another text there.
        QCOMPARE(tray.tooltip(), QStringLiteral("Velodikt – ") + m_welt->engine->status());
    }

    void uebersichtOeffnenUndSchliessen()
    {
        // Gives the overview plenty to show: a last result, and automatic pasting switched on
        // where neither keys nor fields are available.
        m_welt->settings->setAutoPaste(true);
        m_desktop->tasten = false;
        m_desktop->felder = false;
        diktieren();
        TraySymbol tray(*m_welt->engine, Plattform::trayEintrag(), view());
        // Opened again at once after each close: what the tray click's lock is for is tested
        // with a real tray.
        tray.setWiederoeffnenSperre(0ms);
        // The popup window around the view, which is why the view itself is looked up as its child
        // below.
        QWidget& uebersicht = tray.uebersicht();
        tray.uebersichtUmschalten();
        QVERIFY(QTest::qWaitForWindowExposed(&uebersicht));
        QCOMPARE(uebersicht.findChild<UebersichtView*>()->width(), 340);
        // For a look by eye: VELODIKT_TEST_BILDER=<folder>.
        if (const QString ordner = qEnvironmentVariable("VELODIKT_TEST_BILDER"); !ordner.isEmpty()) {
            QTest::qWait(200);
            uebersicht.grab().save(ordner + QStringLiteral("/uebersicht.png"));
        }
        tray.uebersichtUmschalten();
        QTRY_VERIFY(!uebersicht.isVisible());

        // A click into another window closes it (that window takes the focus); so does Escape.
        QWidget anderes;
        anderes.setWindowTitle(QStringLiteral("anderes Programm"));
        // Covers the screen for the rest of the test, so the click outside the overview further
        // down also lands in a window of this program.
        anderes.showFullScreen();
        QVERIFY(QTest::qWaitForWindowExposed(&anderes));
        // Waits until the window system has really taken the overview away. Opened too early, the
        // wait for exposure could be met by the old showing.
        QTRY_VERIFY(!uebersicht.windowHandle()->isExposed());
        tray.uebersichtUmschalten();
        QVERIFY(QTest::qWaitForWindowExposed(&uebersicht));
        QTRY_VERIFY(uebersicht.isActiveWindow());
        QTest::keyClick(&uebersicht, Qt::Key_Escape);
        QTRY_VERIFY(!uebersicht.isVisible());
        QTRY_VERIFY(!uebersicht.windowHandle()->isExposed());
        tray.uebersichtUmschalten();
        QVERIFY(QTest::qWaitForWindowExposed(&uebersicht));
        // The overview has to hold the focus before the click can take it away.
        QTRY_VERIFY(uebersicht.isActiveWindow());
        const QRect rahmen = uebersicht.frameGeometry();
        // A point 50 pixels off a lower corner, on the side that has room. A frame with left 600
        // and bottom 400 gives 550,450. With left 40 that side would be at -10, off the screen, so
        // the right corner is used: right 379 gives 429,450.
        const QPoint aussen
            = rahmen.left() > 100 ? rahmen.bottomLeft() + QPoint(-50, 50) : rahmen.bottomRight() + QPoint(50, 50);
        // A click through the X server goes to whatever window is at that point, as a user's
        // would. QTest::mouseClick would hand it to a chosen widget.
        XTestEingabe::klicken(aussen);
        QTRY_VERIFY(!uebersicht.isVisible());
    }

    void zweiterStartMeldetSich()
    {
        QTemporaryDir ordner;
        const QString pfad = ordner.filePath(QStringLiteral("instanz"));
        EinzelInstanz erste(pfad);
        QVERIFY(erste.uebernehmen());
        QSignalSpy erneut(&erste, &EinzelInstanz::erneutGestartet);
        QStringList ergebnis;
        // The second start waits for the first, which answers on its event loop.
        QThread* zweiter = QThread::create([&] {
            EinzelInstanz zweite(pfad);
            ergebnis << (zweite.uebernehmen() ? QStringLiteral("läuft") : QStringLiteral("gemeldet"));
        });
        zweiter->start();
        // Polling keeps this thread's event loop running. A plain wait() would stop the first
        // instance from answering the very start that is being waited for. The result is read only
        // after the thread has ended.
        QTRY_VERIFY(zweiter->isFinished());
        delete zweiter;
        QCOMPARE(ergebnis, QStringList {QStringLiteral("gemeldet")});
        QTRY_COMPARE(erneut.size(), 1);
    }

    void verwaisterSocketWirdUebernommen()
    {
        QTemporaryDir ordner;
        const QString pfad = ordner.filePath(QStringLiteral("instanz"));
        {
            // The block closes the file before the instance starts, so only the name is left in
            // the way and nobody is listening behind it.
            QFile rest(pfad); // left by a process that crashed
            QVERIFY(rest.open(QIODevice::WriteOnly));
        }
        EinzelInstanz instanz(pfad);
        QVERIFY(instanz.uebernehmen());
    }

    // A connection from anyone but the session's user is refused, without an answer or a
    // command taken; here the instance is someone else's and the test its visitor.
    void nurDerEigeneBenutzer()
    {
        QTemporaryDir ordner;
        const QString pfad = ordner.filePath(QStringLiteral("instanz"));
        // The second argument is the user the instance accepts. With a test running as 1000 it
        // accepts 1001, so the test's own connection counts as a stranger's.
        EinzelInstanz instanz(pfad, ::getuid() + 1);
        QVERIFY(instanz.uebernehmen());
        QSignalSpy ptt(&instanz, &EinzelInstanz::pttBefehl);
        QSignalSpy erneut(&instanz, &EinzelInstanz::erneutGestartet);
        QTest::ignoreMessage(QtWarningMsg, "Einzelinstanz: Verbindung eines anderen Benutzers abgewiesen");
        // Differs from both possible outcomes, no value and an empty one, so the comparison below
        // holds only if senden() returned.
        std::optional<QByteArray> antwort = QByteArray("unberührt");
        QThread* besucher = QThread::create([&] { antwort = EinzelInstanz::senden(pfad, "ptt toggle", 5000); });
        besucher->start();
        QTRY_VERIFY_WITH_TIMEOUT(besucher->isFinished(), 20000);
        delete besucher;
        QCOMPARE(antwort, std::optional(QByteArray())); // connected, no answer
        QCOMPARE(ptt.size(), 0);
        QCOMPARE(erneut.size(), 0);
    }

    // Another user's process cannot drive ours, even where it can reach the socket.
    void andererBenutzerWirdAbgewiesen()
    {
        // Only root may switch the child to another user.
        if (::getuid() != 0)
            QSKIP("needs root to act as another user");
        QTemporaryDir ordner;
        // Read, write and execute for everyone in Qt's notation. The temporary folder is its
        // owner's alone by default, and the socket gets the same rights below; so the other user
        // does get through, and the refusal comes from the instance and not from the file system.
        QVERIFY(QFile::setPermissions(ordner.path(), QFileDevice::Permissions(0x7777)));
        const QString pfad = ordner.filePath(QStringLiteral("instanz"));
        EinzelInstanz instanz(pfad);
        QVERIFY(instanz.uebernehmen());
        QVERIFY(QFile::setPermissions(pfad, QFileDevice::Permissions(0x7777)));
        QSignalSpy ptt(&instanz, &EinzelInstanz::pttBefehl);
        QSignalSpy erneut(&instanz, &EinzelInstanz::erneutGestartet);
        QTest::ignoreMessage(QtWarningMsg, "Einzelinstanz: Verbindung eines anderen Benutzers abgewiesen");

        // Encoded before the fork: in a copy of a process that may have threads, allocating memory
        // is not dependable, so the child gets by with system calls and ready buffers.
        const QByteArray name = QFile::encodeName(pfad);
        // The child's verdict comes through a pipe, read once.
        int rohr[2];
        // Non-blocking, because the instance runs in this process: a read that waited for the
        // child would stop the event loop that has to turn the child away.
        QCOMPARE(::pipe2(rohr, O_CLOEXEC | O_NONBLOCK), 0);
        const pid_t kind = ::fork();
        if (kind == 0) {
            // Reports one letter and leaves by _exit, so the child runs no destructors and no test
            // code. The letters: u could not change user, c no connection, w not written, a
            // answered, k nothing came back. The group is given up before the user, as the right
            // to do so goes with the user.
            const auto ende = [&](char urteil) {
                (void)!::write(rohr[1], &urteil, 1);
                ::_exit(0);
            };
            // As nobody: connect, ask, read what comes back.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ende('u');
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un adresse {};
            adresse.sun_family = AF_UNIX;
            // Copies at most one byte less than the field holds; the structure was zeroed, so the
            // path is always terminated.
            std::strncpy(adresse.sun_path, name.constData(), sizeof(adresse.sun_path) - 1);
            if (::connect(s, reinterpret_cast<sockaddr*>(&adresse), sizeof(adresse)) != 0)
                ende('c');
            // The line end belongs to the command, the terminating zero does not: the array has 12
            // bytes and 11 are sent.
            const char frage[] = "ptt toggle\n";
            if (::write(s, frage, sizeof(frage) - 1) != ssize_t(sizeof(frage) - 1))
                ende('w');
            char antwort[16];
            // Blocks until the other side answers or hangs up. A closed connection gives 0 and a
            // reset one -1, and both count as no answer.
            ende(::read(s, antwort, sizeof(antwort)) > 0 ? 'a' : 'k');
        }
        QVERIFY(kind > 0);
        ::close(rohr[1]);
        char urteil = 0;
        // The macro may evaluate its condition again after it has held. The pipe is empty by then,
        // so the letter already read is tested first and the second read is skipped.
        QTRY_VERIFY_WITH_TIMEOUT(urteil != 0 || ::read(rohr[0], &urteil, 1) == 1, 20000);
        ::close(rohr[0]);
        ::waitpid(kind, nullptr, WNOHANG);
        QCOMPARE(urteil, 'k'); // connected, no answer
        QCOMPARE(ptt.size(), 0);
        QCOMPARE(erneut.size(), 0);
    }

    // Whatever answers at the socket, a start reads no more than a line.
    void antwortBegrenzt()
    {
        QTemporaryDir ordner;
        QLocalServer fremd;
        QVERIFY(fremd.listen(ordner.filePath(QStringLiteral("instanz"))));
        connect(&fremd, &QLocalServer::newConnection, this, [&fremd] {
            QLocalSocket* s = fremd.nextPendingConnection();
            // 4,194,304 bytes without a line end: a reader waiting for the end of the line would
            // take in all of it.
            s->write(QByteArray(4 * 1024 * 1024, 'x'));
        });
        std::optional<QByteArray> antwort;
        // The request blocks, so it runs in its own thread while the foreign server sends from
        // this one's event loop.
        QThread* frager
            = QThread::create([&] { antwort = EinzelInstanz::senden(fremd.fullServerName(), "ptt toggle", 5000); });
        frager->start();
        QTRY_VERIFY_WITH_TIMEOUT(frager->isFinished(), 20000);
        delete frager;
        // An answer must have come at all before its size can be read; without a connection there
        // would be no value.
        QVERIFY(antwort);
        QVERIFY(antwort->size() <= 256);
    }
};

// Creates the QApplication that the widgets need, then runs the private slots in the order they
// are declared.
QTEST_MAIN(TestUebersicht)
#include "tst_uebersicht.moc"
