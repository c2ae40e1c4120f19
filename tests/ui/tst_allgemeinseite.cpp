// The "Allgemein" tab of the settings window against an in-memory settings store and
// keyring: what each control writes, what it shows when the store changes, the key rows,
// the enabling rules, and that every control carries its visible label as its name.
#include "EinstellungenMitFakes.h"
#include "core/AppSettings.h"
#include "core/Schluesselbund.h"
#include "modes/EigeneModiSpeicher.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"
#include "ui/AllgemeinSeite.h"
#include "ui/EinstellungsFenster.h"
#include "ui/SchluesselZeile.h"
#include "vocabulary/WortlistenSync.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

namespace {

// The text as shown: "&&" in a button's text is one "&".
QString sichtbar(const QString& text)
{
    return QString(text).replace(QStringLiteral("&&"), QStringLiteral("&"));
}

// The first child in findChildren order whose shown text equals `text` exactly, or null when there
// is none. Hidden widgets are found too, so a test about visibility has to ask for it separately.
template<typename T> T* mitText(const QWidget& in, const QString& text)
{
    for (T* w : in.findChildren<T*>())
        if (sichtbar(w->text()) == text)
            return w;
    return nullptr;
}

// The name that assistive technology is given, empty when the widget has no accessible interface.
// Tests also use it to find line edits, which have no label text of their own.
QString name(QWidget* w)
{
    QAccessibleInterface* zugang = QAccessible::queryAccessibleInterface(w);
    return zugang ? zugang->text(QAccessible::Name) : QString();
}

// A combo box's name on Linux is its current entry; its label comes as a relation, which
// screen readers read out first.
QString beschriftung(QWidget* w)
{
    QAccessibleInterface* zugang = QAccessible::queryAccessibleInterface(w);
    if (!zugang)
        return {};
    // The loop returns in its first round: it takes the first label relation, and falls through to
    // the empty string when there is none.
    for (const auto& [andere, art] : zugang->relations(QAccessible::Label))
        return andere->text(QAccessible::Name);
    return {};
}

} // namespace

// Each test drives the real page on top of the fakes and looks at both sides: a click or typed
// text must reach m_settings or m_speicher, and a change there must reach the widgets. Controls
// are mostly found by their German text, so changing a label on the page means changing it here as
// well. Checks made with QTRY_ wait for the event loop; plain ones require the effect to be there
// already.
class TestAllgemeinSeite : public QObject, public EinstellungenMitFakes {
    Q_OBJECT

    // Made anew for each test: its end waits for reads of the last test still running.
    std::unique_ptr<AllgemeinSeite> m_view;
    bool m_modellDa = true; // whether this "computer" has a model for every language

    // Maps the "art" column of the data tables to a key row. Whatever is neither "openai" nor
    // "claude" ends up at Gemini, so a mistyped name in a table picks that row instead of failing.
    SchluesselZeile* zeile(const QString& art) const
    {
        return art == QStringLiteral("openai") ? m_view->openAI()
            : art == QStringLiteral("claude")  ? m_view->claude()
                                               : m_view->gemini();
    }
    // Whether the settings say that this key is stored; uses the same mapping as zeile(), so the
    // two speak of the same key.
    bool flag(const QString& art) const
    {
        return art == QStringLiteral("openai") ? m_settings->hasOpenAIKey()
            : art == QStringLiteral("claude")  ? m_settings->hasClaudeKey()
                                               : m_settings->hasGeminiKey();
    }
    // The shortcuts the page shows at the moment: it goes through the page's own full table and
    // keeps those whose label exists and is not hidden. A row that was removed and a row that was
    // only hidden are therefore both left out.
    QStringList kuerzelTasten() const
    {
        QStringList tasten;
        for (const auto& [taste, aktion] : AllgemeinSeite::kuerzel(Tastenbeschriftung {}, true))
            if (mitText<QLabel>(*m_view, taste) && mitText<QLabel>(*m_view, taste)->isVisibleTo(m_view.get()))
                tasten << taste;
        return tasten;
    }

private Q_SLOTS:
    // The order matters: the key flags must be known before the recorded keyring calls are
    // forgotten, or the start-up lookups would show up in tests that expect no call. m_modellDa is
    // reset because a data row may have switched it off, and the page is built last, on settled
    // settings.
    void init()
    {
        qputenv("HOME", QByteArray("/nonexistent/velodikt-test")); // no Gemini key file
        einstellungenFrisch();
        QTRY_VERIFY(m_settings->schluesselBekannt());
        m_geheimnisse->aufrufeVergessen();
        m_modellDa = true;
        // The path function puts the language behind a fixed prefix, so "de" gives "/modelle/de",
        // the text the caption tests look for. The second function reads m_modellDa when it is
        // called, so a test can change the answer after the page has been built.
        m_view = std::make_unique<AllgemeinSeite>(*m_settings, *m_speicher, *m_schluesselbund, Tastenbeschriftung {},
            AllgemeinSeite::Modelle {
                [](const QString& language) -> QString { return QStringLiteral("/modelle/") + language; },
                [this](const QString&) { return m_modellDa; }});
        m_view->show();
    }
    // The page was built on the settings, the store and the keyring, so it is destroyed before
    // einstellungenWeg() runs.
    void cleanup()
    {
        m_view.reset();
        einstellungenWeg();
    }

    // Input and what the keyring must hold afterwards. The expected value tells null from empty:
    // QString() means that nothing may be stored, while "" means that an empty secret is stored.
    // Three spaces thus give a stored empty key and the status "hinterlegt", whereas an empty
    // field gives no entry at all.
    void schluesselSpeichern_data()
    {
        QTest::addColumn<QString>("art");
        QTest::addColumn<QString>("eingabe");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("gespeichert"); // null: nothing stored
        QTest::addColumn<QString>("status");
        QTest::newRow("Zeilenumbruch am Ende") << "openai"
                                               << "sk-test-123\n"
                                               << "velodikt-openai"
                                               << "sk-test-123"
                                               << "OpenAI-Key hinterlegt";
        QTest::newRow("Leerzeichen rundum") << "claude"
                                            << "  sk-ant \t"
                                            << "velodikt-claude"
                                            << "sk-ant"
                                            << "Claude-Key hinterlegt";
        QTest::newRow("nur Leerzeichen: der leere Text") << "gemini"
                                                         << "   "
                                                         << "velodikt-gemini"
                                                         << ""
                                                         << "Gemini-Key hinterlegt";
        QTest::newRow("leer: nichts") << "openai"
                                      << ""
                                      << "velodikt-openai" << QString() << "Kein OpenAI-Key";
        QTest::newRow("leer: nichts (Claude)")
            << "claude"
            << ""
            << "velodikt-claude" << QString() << "Kein Claude-Key (Rewrite deaktiviert)";
    }
    void schluesselSpeichern()
    {
        QFETCH(QString, art);
        QFETCH(QString, eingabe);
        QFETCH(QString, service);
        QFETCH(QString, gespeichert);
        QFETCH(QString, status);
        SchluesselZeile* z = zeile(art);
        z->feld()->setText(eingabe);
        // The field still holds the line break or the spaces, so the trimming seen below happens
        // on saving and not while the text is entered.
        QCOMPARE(z->feld()->text(), eingabe);
        QTest::mouseClick(z->speichern(), Qt::LeftButton);
        // isNull() and not isEmpty(): the row of spaces expects "" and has to take the other
        // branch.
        if (gespeichert.isNull()) {
            // Nothing to wait for: an empty field is refused before anything is asked.
            QVERIFY(!m_geheimnisse->item(service));
            QVERIFY(m_geheimnisse->aufrufe().isEmpty());
            QVERIFY(!flag(art));
        } else {
            // Saving finishes later, through the event loop; once the flag is set, the stored
            // bytes and the emptied field can be checked without waiting.
            QTRY_VERIFY(flag(art));
            QCOMPARE(m_geheimnisse->item(service), std::optional(gespeichert.toUtf8()));
            QVERIFY(z->feld()->text().isEmpty());
        }
        QCOMPARE(z->statusText(), status);
    }

    // Masked and plain, with the label the row has in each state.
    void zeigenUndVerbergen_data()
    {
        // The accessible name differs between the two states for Claude and Gemini: the masked
        // field's name adds what the key is for, the plain one's leaves it out. For OpenAI both
        // are the same.
        QTest::addColumn<QString>("art");
        QTest::addColumn<QString>("maskiert");
        QTest::addColumn<QString>("klar");
        QTest::newRow("OpenAI") << "openai"
                                << "OpenAI Key"
                                << "OpenAI Key";
        QTest::newRow("Claude") << "claude"
                                << "Claude Key (optional, für Rewrite)"
                                << "Claude Key";
        QTest::newRow("Gemini") << "gemini"
                                << "Gemini Key (optional, für Polnisch)"
                                << "Gemini Key";
    }
    // Goes once round: masked, plain, masked again. The button names the action it would do next,
    // so it reads "Zeigen" while the text is masked and "Verbergen" while it is shown.
    void zeigenUndVerbergen()
    {
        QFETCH(QString, art);
        QFETCH(QString, maskiert);
        QFETCH(QString, klar);
        SchluesselZeile* z = zeile(art);
        QCOMPARE(z->feld()->echoMode(), QLineEdit::Password);
        QCOMPARE(name(z->feld()), maskiert);
        QCOMPARE(z->zeigen()->text(), QStringLiteral("Zeigen"));
        z->zeigen()->click();
        QCOMPARE(z->feld()->echoMode(), QLineEdit::Normal);
        QCOMPARE(name(z->feld()), klar);
        QCOMPARE(z->zeigen()->text(), QStringLiteral("Verbergen"));
        z->zeigen()->click();
        QCOMPARE(z->feld()->echoMode(), QLineEdit::Password);
    }

    // The engine picker stores the engine; only "live" shows the live-text switch, whose
    // stored value never changes by that; the caption names the model folder.
    void engine_data()
    {
        QTest::addColumn<QString>("knopf");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("liveSchalter");
        QTest::addColumn<QString>("hinweisEnthaelt");
        QTest::newRow("live") << "Velo Live – gratis & sofort"
                              << "live" << true << "/modelle/de";
        QTest::newRow("openai") << "OpenAI – beste Eigennamen"
                                << "openai" << false << "Schickt die Aufnahme an OpenAI";
        QTest::newRow("dieser Computer")
            << "Auf diesem Computer – gratis & offline"
            << "apple" << false
            << "das Audio verlässt den Computer nicht. Das PocketSphinx-Sprachmodell liegt in /modelle/de";
    }
    // Picks the engine as a user would and checks the stored name, the live-text switch and the
    // caption. The caption is matched by a fragment in whichever label holds it, so the rest of
    // its wording may change.
    void engine()
    {
        QFETCH(QString, knopf);
        QFETCH(QString, engine);
        QFETCH(bool, liveSchalter);
        QFETCH(QString, hinweisEnthaelt);
        // An explicit false is stored first; if showing or hiding the switch wrote a value of its
        // own, the comparison below would notice it.
        m_speicher->setzen(QStringLiteral("liveOverlay"), false);
        QRadioButton* wahl = mitText<QRadioButton>(*m_view, knopf);
        QVERIFY(wahl);
        // The click goes near the left edge, onto the round indicator. The default position is the
        // middle of the widget, which can lie beyond the text when the layout stretches the
        // button, and a click there does not select it.
        QTest::mouseClick(wahl, Qt::LeftButton, {}, QPoint(4, wahl->height() / 2));
        QCOMPARE(m_settings->sttEngine(), engine);
        QCheckBox* live = mitText<QCheckBox>(*m_view, QStringLiteral("Live-Text während der Aufnahme einblenden"));
        QCOMPARE(live->isVisibleTo(m_view.get()), liveSchalter);
        QCOMPARE(m_speicher->wert(QStringLiteral("liveOverlay")), EinstellungsWert(false));
        bool gefunden = false;
        for (QLabel* label : m_view->findChildren<QLabel*>())
            gefunden |= label->text().contains(hinweisEnthaelt);
        QVERIFY(gefunden);
    }

    // With no model for the language the on-device engines say so; with an OpenAI key the
    // page offers the switch, and switches only when asked.
    void ohneModell_data()
    {
        // The warning needs an on-device engine ("apple" or "live") and no model; the offer needs
        // the warning and a stored key. So "live" without a model but with a key gives both, and
        // "openai" gives neither even though the model is missing.
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("modell");
        QTest::addColumn<bool>("schluessel");
        QTest::addColumn<bool>("warnung");
        QTest::addColumn<bool>("angebot");
        QTest::newRow("on this computer, no model, no key") << "apple" << false << false << true << false;
        QTest::newRow("on this computer, no model, key") << "apple" << false << true << true << true;
        QTest::newRow("live, no model, key") << "live" << false << true << true << true;
        QTest::newRow("on this computer, model, key") << "apple" << true << true << false << false;
        QTest::newRow("OpenAI, no model, key") << "openai" << false << true << false << false;
    }
    // Checks the state without a key first, then saves one through the key row and follows the
    // offer to the end. Rows without a key stop after the first part, rows without an offer before
    // the final click.
    void ohneModell()
    {
        QFETCH(QString, engine);
        QFETCH(bool, modell);
        QFETCH(bool, schluessel);
        QFETCH(bool, warnung);
        QFETCH(bool, angebot);
        // Set before the engine: it is a plain bool that tells nobody when it changes, while the
        // change of engine is something the page can react to.
        m_modellDa = modell;
        m_settings->setSttEngine(engine);
        // The expected text comes from the page's own function, so the label can be looked up by
        // its full wording; the check of its beginning pins the language name and the message
        // independently of the page.
        const QString text = AllgemeinSeite::keinModellText(QStringLiteral("de"), QStringLiteral("/modelle/de"));
        QVERIFY(text.startsWith(QStringLiteral("Für Deutsch gibt es auf diesem Computer kein Sprachmodell")));
        // A widget that does not exist counts as not visible, so these checks hold whether the
        // page hides the warning and the button or does not create them.
        const auto sichtbarAuf = [&](QWidget* w) { return w && w->isVisibleTo(m_view.get()); };
        QTRY_COMPARE(sichtbarAuf(mitText<QLabel>(*m_view, text)), warnung);
        // At this point no row has a key yet, so the offer must be missing in all of them,
        // including those that save one below.
        QVERIFY(!sichtbarAuf(mitText<QPushButton>(*m_view, QStringLiteral("Auf OpenAI umstellen"))));
        if (!schluessel)
            return;

        // The key saved as the user does it.
        QLineEdit* feld = nullptr;
        // Keeps the last line edit found in the row; the check after the loop guards against a row
        // without one.
        for (QLineEdit* f : m_view->openAI()->findChildren<QLineEdit*>())
            feld = f;
        QVERIFY(feld);
        feld->setText(QStringLiteral("sk-neu"));
        QTest::mouseClick(mitText<QPushButton>(*m_view->openAI(), QStringLiteral("Speichern")), Qt::LeftButton);
        // The key arrives through the event loop; the offer depends on it, so it is awaited before
        // the button is looked for.
        QTRY_VERIFY(m_settings->hasOpenAIKey());
        QTRY_COMPARE(sichtbarAuf(mitText<QPushButton>(*m_view, QStringLiteral("Auf OpenAI umstellen"))), angebot);
        QCOMPARE(m_settings->sttEngine(), engine); // never silently
        if (!angebot)
            return;
        QTest::mouseClick(mitText<QPushButton>(*m_view, QStringLiteral("Auf OpenAI umstellen")), Qt::LeftButton);
        QCOMPARE(m_settings->sttEngine(), QStringLiteral("openai"));
        QTRY_VERIFY(mitText<QRadioButton>(*m_view, QStringLiteral("OpenAI – beste Eigennamen"))->isChecked());
        // Choosing OpenAI removes the reason for both the offer and the warning, although
        // m_modellDa is still false.
        QVERIFY(!sichtbarAuf(mitText<QPushButton>(*m_view, QStringLiteral("Auf OpenAI umstellen"))));
        QVERIFY(!sichtbarAuf(mitText<QLabel>(*m_view, text)));
    }

    // Turning auto-paste off greys out the field-change switch and leaves its value; turning
    // the rewrite switch off takes the Strg+Alt+R row away.
    void abhaengigeSchalter()
    {
        // Both switches are looked up once and checked for null together, because they are used
        // without further tests below.
        QCheckBox* autoPaste
            = mitText<QCheckBox>(*m_view, QStringLiteral("Nach Transkription automatisch einfügen (Strg+V)"));
        QCheckBox* feldwechsel
            = mitText<QCheckBox>(*m_view, QStringLiteral("Bei App- oder Feldwechsel nur in die Zwischenablage legen"));
        QVERIFY(autoPaste && feldwechsel);
        QVERIFY(feldwechsel->isEnabled() && feldwechsel->isChecked());
        autoPaste->click();
        QCOMPARE(m_settings->autoPaste(), false);
        QVERIFY(!feldwechsel->isEnabled());
        QVERIFY(feldwechsel->isChecked());
        // The store still gives an empty EinstellungsWert for this name, so greying the switch out
        // wrote neither true nor false. The user's choice is back when auto-paste is turned on
        // again.
        QCOMPARE(m_speicher->wert(QStringLiteral("feldwechselZwischenablage")), EinstellungsWert());

        // Both rows are there at the start, which gives the absence checked at the end its
        // meaning.
        QVERIFY(kuerzelTasten().contains(QStringLiteral("Strg + Alt + R (Tap)")));
        QVERIFY(kuerzelTasten().contains(QStringLiteral("Strg + Alt + S")));
        mitText<QCheckBox>(*m_view, QStringLiteral("Markierten Text mit Strg + Alt + R umschreiben"))->click();
        QCOMPARE(m_speicher->wert(QStringLiteral("auswahlUmschreiben")), EinstellungsWert(false));
        // The count makes sure that the other seven rows stay. It is awaited because the list may
        // be updated after the click returns; the check for the missing row can then follow at
        // once.
        QTRY_COMPARE(kuerzelTasten().size(), 7);
        QVERIFY(!kuerzelTasten().contains(QStringLiteral("Strg + Alt + R (Tap)")));
    }

    // Someone else changes the store (an editor, the other window): the tab shows it.
    void folgtDemSpeicher()
    {
        // setExtern() plays the part of another writer. The values are changed together before
        // anything is checked, so the page has to take in several changes in a row.
        m_speicher->setExtern(QStringLiteral("language"), QStringLiteral("en"));
        m_speicher->setExtern(QStringLiteral("whisperModel"), QStringLiteral("whisper-1"));
        m_speicher->setExtern(QStringLiteral("hoertZuAnzeige"), false);
        m_speicher->setExtern(QStringLiteral("vocabulary"), QStringLiteral("Velodikt, Aufmaß"));
        m_speicher->setExtern(QStringLiteral("sttEngine"), QStringLiteral("live"));
        m_speicher->setExtern(QStringLiteral("vorlesenOhneGemini"), false);
        m_speicher->setExtern(QStringLiteral("besprechungUeberOpenAI"), true);
        QComboBox* sprache = nullptr;
        QComboBox* whisper = nullptr;
        // The combo boxes are told apart by their label relation, since their accessible name is
        // the current entry and changes with it.
        for (QComboBox* box : m_view->findChildren<QComboBox*>()) {
            if (beschriftung(box) == QStringLiteral("Sprache"))
                sprache = box;
            if (beschriftung(box) == QStringLiteral("Whisper-Modell"))
                whisper = box;
        }
        QVERIFY(sprache && whisper);
        // Only this first comparison waits; the ones after it expect the other changes to be on
        // the page by then.
        QTRY_COMPARE(sprache->currentText(), QStringLiteral("English"));
        QCOMPARE(whisper->currentText(), QStringLiteral("whisper-1 (legacy)"));
        QVERIFY(!mitText<QCheckBox>(*m_view,
            QStringLiteral("Lila „Hört zu“-Anzeige mit Pegel (Klick beendet die "
                           "Aufnahme)"))
                     ->isChecked());
        QCOMPARE(m_view->findChild<QPlainTextEdit*>()->toPlainText(), QStringLiteral("Velodikt, Aufmaß"));
        QCheckBox* ohneGemini
            = mitText<QCheckBox>(*m_view, QStringLiteral("Ohne Gemini-Key mit der Stimme dieses Computers vorlesen"));
        QVERIFY(!ohneGemini->isChecked());
        // The click starts from the value set from outside: false becomes true here, and the
        // meeting switch below goes from true to false. A page that showed the new value but kept
        // the old one internally would store the wrong result.
        ohneGemini->click();
        QCOMPARE(m_settings->vorlesenOhneGemini(), true);
        QCheckBox* besprechung = mitText<QCheckBox>(
            *m_view, QStringLiteral("Besprechungen über OpenAI erkennen, wenn diese Sprache auf dem Computer fehlt"));
        QVERIFY(besprechung && besprechung->isChecked());
        besprechung->click();
        QCOMPARE(m_settings->besprechungUeberOpenAI(), false);
        QVERIFY(mitText<QRadioButton>(*m_view, QStringLiteral("Velo Live – gratis & sofort"))->isChecked());
        QVERIFY(mitText<QCheckBox>(*m_view, QStringLiteral("Live-Text während der Aufnahme einblenden"))
                    ->isVisibleTo(m_view.get()));

        // And what the user picks is stored.
        sprache->setCurrentIndex(sprache->findData(QStringLiteral("de")));
        // setCurrentIndex() does not emit activated(), which Qt reserves for a choice by the user,
        // so the test emits it to stand for that choice.
        Q_EMIT sprache->activated(sprache->currentIndex());
        QCOMPARE(m_settings->language(), QStringLiteral("de"));
        // Replacing the text emits textChanged(), and the comparison right after it requires the
        // word list to be stored without leaving the field.
        m_view->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("Neu"));
        QCOMPARE(m_settings->vocabulary(), QStringLiteral("Neu"));
    }

    // The sync folder: shown as stored, chosen in a folder dialog, switched off again.
    void syncOrdner()
    {
        QTemporaryDir geteilt;
        const QString titel = QStringLiteral("Wortliste abgleichen über Ordner (z. B. Nextcloud)");
        QLineEdit* feld = nullptr;
        // The line edit is found by its accessible name, which therefore has to repeat the visible
        // label in full.
        for (QLineEdit* f : m_view->findChildren<QLineEdit*>())
            if (name(f) == titel)
                feld = f;
        QVERIFY(feld);
        QVERIFY(feld->text().isEmpty());
        // With no folder set there is nothing to switch off, so the button is disabled.
        QVERIFY(!mitText<QPushButton>(*m_view, QStringLiteral("Kein Abgleich"))->isEnabled());

        mitText<QPushButton>(*m_view, QStringLiteral("Ordner wählen…"))->click();
        QFileDialog* dialog = nullptr;
        // The dialog is looked up again in every round of the wait, because it may not be a child
        // of the page yet when the click returns. The inner parentheses keep the assignment as the
        // tested condition.
        QTRY_VERIFY((dialog = m_view->findChild<QFileDialog*>()));
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        // The signal replaces operating the dialog by hand; the dialog itself stays open and is
        // closed further down.
        Q_EMIT dialog->fileSelected(geteilt.path());
        QCOMPARE(m_settings->wortlisteOrdner(), geteilt.path());
        QTRY_COMPARE(feld->text(), geteilt.path());
        dialog->close();

        mitText<QPushButton>(*m_view, QStringLiteral("Kein Abgleich"))->click();
        // Switching off stores an empty folder at once; the field follows the store and may need
        // the event loop.
        QCOMPARE(m_settings->wortlisteOrdner(), QString());
        QTRY_VERIFY(feld->text().isEmpty());
    }

    // A sync file that is no file pauses syncing: the note under the folder says so, and
    // goes once the file is one again.
    void syncPausiert()
    {
        QTemporaryDir geteilt;
        const QString datei = geteilt.filePath(SyncOrdnerDatei::dateiName);
        // A directory with the sync file's name is the simplest thing that exists there and is no
        // regular file.
        QVERIFY(QDir().mkdir(datei));
        WortlistenSync sync(*m_speicher, *m_settings, geteilt.filePath(QStringLiteral("vorher")));
        // The page is connected before the sync starts, so it cannot miss the first report of the
        // pause.
        m_view->syncFolgen(sync);
        // Has to be announced before the action that logs it. It also works as a check: the test
        // fails if this message does not come.
        QTest::ignoreMessage(QtWarningMsg,
            qPrintable(QStringLiteral("Keine gewöhnliche Datei im Sync-Ordner, Abgleich pausiert: %1").arg(datei)));
        // The folder is set before start(), so the sync meets the directory on its first run.
        m_settings->setWortlisteOrdner(geteilt.path());
        sync.start();
        const QString text = QStringLiteral("Abgleich pausiert: velodikt-wortliste.json im Ordner ist keine "
                                            "gewöhnliche Datei (z. B. eine Verknüpfung). Bitte dort entfernen.");
        QLabel* hinweis = nullptr;
        QTRY_VERIFY((hinweis = mitText<QLabel>(*m_view, text)));
        QVERIFY(hinweis->isVisible());
        // The note carries its own text as its accessible name, so a screen reader gets the whole
        // explanation.
        QCOMPARE(name(hinweis), text);

        QVERIFY(QDir().rmdir(datei));
        QTest::ignoreMessage(QtInfoMsg, "Wortliste nach Sync-Ordner hochgeladen");
        // The path stays the same, so the folder is emptied first; setting it again is then a real
        // change that makes the sync look at the folder anew.
        m_settings->setWortlisteOrdner(QString());
        m_settings->setWortlisteOrdner(geteilt.path());
        QVERIFY(!hinweis->isVisible());
        // The upload may still be running; the test waits for it, because the sync object and the
        // temporary folder both go when the function ends.
        QTRY_VERIFY(!sync.beschaeftigt());
    }

    // The address of the transcription service: stored when it is a web address, refused
    // with a message otherwise, back to OpenAI's with the reset button.
    void adresseDesDienstes_data()
    {
        QTest::addColumn<QString>("eingabe");
        QTest::addColumn<bool>("gueltig");
        QTest::newRow("eigener Server") << "http://127.0.0.1:9000" << true;
        QTest::newRow("mit Pfad") << "https://whisper.example.net/v1" << true;
        QTest::newRow("ohne Schema") << "127.0.0.1:9000" << false;
        QTest::newRow("anderes Schema") << "ftp://server" << false;
    }
    void adresseDesDienstes()
    {
        QFETCH(QString, eingabe);
        QFETCH(bool, gueltig);
        QLineEdit* adresse = nullptr;
        for (QLineEdit* feld : m_view->findChildren<QLineEdit*>())
            if (name(feld) == QStringLiteral("Adresse des Transkriptionsdienstes"))
                adresse = feld;
        QVERIFY(adresse);
        QCOMPARE(adresse->text(), QStringLiteral("https://api.openai.com"));
        adresse->setText(eingabe);
        // setText() does not emit editingFinished(), which normally comes with Enter or the loss
        // of focus, so it is sent by hand.
        Q_EMIT adresse->editingFinished();
        // A refused address leaves the setting at its default, and a valid one is kept unchanged,
        // path included.
        QCOMPARE(m_settings->openaiEndpoint(), gueltig ? eingabe : QStringLiteral("https://api.openai.com"));
        QLabel* fehler = mitText<QLabel>(
            *m_view, QStringLiteral("Keine gültige Adresse – bitte mit http:// oder https:// beginnen."));
        // The message may be hidden or not exist at all for a valid address; the null test comes
        // first so that both count as not shown.
        QCOMPARE(fehler && fehler->isVisibleTo(m_view.get()), !gueltig);

        mitText<QPushButton>(*m_view, QStringLiteral("Zurücksetzen"))->click();
        // Resetting leaves an empty value in the store and does not write the default address
        // there; the field shows the default all the same.
        QCOMPARE(m_speicher->wert(QStringLiteral("openaiEndpoint")), EinstellungsWert());
        QCOMPARE(adresse->text(), QStringLiteral("https://api.openai.com"));
    }

    // Only a server of one's own can be told to take Ogg Opus (OpenAI's always does); the tick
    // is stored at once.
    void komprimiertHochladen()
    {
        QCheckBox* komprimiert = mitText<QCheckBox>(*m_view, QStringLiteral("Komprimiert hochladen (Ogg Opus)"));
        QVERIFY(komprimiert);
        // The default address is in force here, so the switch is hidden until an address of one's
        // own is set.
        QVERIFY(!komprimiert->isVisibleTo(m_view.get()));
        m_settings->setOpenaiEndpoint(QStringLiteral("http://127.0.0.1:9000"));
        QTRY_VERIFY(komprimiert->isVisibleTo(m_view.get()));
        QVERIFY(!komprimiert->isChecked());
        komprimiert->click();
        QVERIFY(m_settings->komprimiertHochladen());
        // Two different getters: the first is the user's tick, the second is whether uploads use
        // Opus. With an own server and the tick set both must be true.
        QVERIFY(m_settings->opusHochladen());
        // Removing the entry brings the default address back, and the switch disappears with it.
        m_speicher->entfernen(QStringLiteral("openaiEndpoint"));
        QTRY_VERIFY(!komprimiert->isVisibleTo(m_view.get()));
    }

    // The line under the address says, while the user types, which key that address gets.
    void schluesselDerAdresse_data()
    {
        QTest::addColumn<QString>("eingabe");
        QTest::addColumn<bool>("mitKey");
        QTest::addColumn<QString>("zeile");
        const QString bekommt = QStringLiteral("Diese Adresse bekommt den OpenAI-Key.");
        const QString keiner = QStringLiteral(
            "Diese Adresse bekommt keinen Key: unverschlüsselt (http://) und nicht auf diesem Computer "
            "– gesendet wird ohne Anmeldung.");
        const QString ohne
            = QStringLiteral("Kein OpenAI-Key gespeichert – an diese Adresse wird ohne Anmeldung gesendet.");
        QTest::newRow("OpenAI") << "https://api.openai.com" << true << bekommt;
        QTest::newRow("dieser Computer") << "http://127.0.0.1:9000" << true << bekommt;
        QTest::newRow("localhost") << "http://localhost:9000/v1" << true << bekommt;
        QTest::newRow("HTTPS im Netz") << "https://whisper.firma.lan" << true << bekommt;
        QTest::newRow("HTTP im Netz") << "http://192.168.1.20:9000" << true << keiner;
        QTest::newRow("ohne Key") << "http://192.168.1.20:9000" << false << ohne;
    }
    void schluesselDerAdresse()
    {
        QFETCH(QString, eingabe);
        QFETCH(bool, mitKey);
        QFETCH(QString, zeile);
        // Sets just the flag in the settings; the line depends on whether a key is known, so no
        // secret has to be put into the keyring.
        m_settings->setHasOpenAIKey(mitKey);
        QLineEdit* adresse = nullptr;
        for (QLineEdit* feld : m_view->findChildren<QLineEdit*>())
            if (name(feld) == QStringLiteral("Adresse des Transkriptionsdienstes"))
                adresse = feld;
        QVERIFY(adresse);
        adresse->setFocus();
        // keyClicks() adds to what is in the field, so the default address has to go first.
        adresse->clear();
        // Typed key by key and never finished with Enter, so the line must follow the text in the
        // field and not the stored address.
        QTest::keyClicks(adresse, eingabe);
        QLabel* label = mitText<QLabel>(*m_view, zeile);
        QVERIFY2(label && label->isVisibleTo(m_view.get()), qPrintable(zeile));
    }

    // What a screen reader reads for each control is what the eye reads; no macOS words.
    void namenUndWorte()
    {
        // The names must equal the shown text, with "&&" read as one "&"; a name set separately
        // would fail here as soon as it drifts from the label.
        for (QAbstractButton* knopf : m_view->findChildren<QAbstractButton*>())
            QCOMPARE(name(knopf), sichtbar(knopf->text()));
        for (QWidget* feld : m_view->findChildren<QWidget*>())
            if (qobject_cast<QLineEdit*>(feld) || qobject_cast<QPlainTextEdit*>(feld))
                QVERIFY2(!name(feld).isEmpty(), feld->metaObject()->className());
        // A box without a label relation gives an empty string, which is not in the list, so a new
        // combo box needs both a label and an entry here.
        for (QComboBox* box : m_view->findChildren<QComboBox*>())
            QVERIFY(QStringList({QStringLiteral("Whisper-Modell"), QStringLiteral("Claude-Modell (Rewrite)"),
                                    QStringLiteral("Sprache")})
                        .contains(beschriftung(box)));
        // Reading order: each "Speichern" follows its own key field.
        const auto kette = m_view->findChildren<QWidget*>();
        for (SchluesselZeile* z : {m_view->openAI(), m_view->claude(), m_view->gemini()})
            QVERIFY(kette.indexOf(z->feld()) < kette.indexOf(z->speichern()));
        for (QWidget* w : m_view->findChildren<QWidget*>()) {
            // Stays empty for widgets that are neither labels nor buttons, and an empty text
            // passes the word check.
            QString text;
            if (auto* l = qobject_cast<QLabel*>(w))
                text = l->text();
            else if (auto* b = qobject_cast<QAbstractButton*>(w))
                text = b->text();
            for (const char* mac : {"⌘", "⌥", "⌃", "Cmd", "Mac", "macOS", "Systemeinstellungen", "Fn "})
                QVERIFY2(!text.contains(QString::fromUtf8(mac)), qPrintable(text));
        }
    }

    // The window around the tab, and a picture of it for a look by eye.
    void fenster()
    {
        FakeDesktop desktop;
        EigeneModiSpeicher eigene(*m_schluesselbund);
        // Unlike in init(), the second model function is empty here, so the window has to open
        // without being able to ask whether a model exists.
        EinstellungsFenster fenster(*m_settings, *m_speicher, *m_schluesselbund, eigene, desktop, Tastenbeschriftung {},
            AllgemeinSeite::Modelle {[](const QString&) { return QStringLiteral("/m"); }, {}});
        fenster.oeffnen();
        QVERIFY(QTest::qWaitForWindowExposed(&fenster));
        QCOMPARE(fenster.windowTitle(), QStringLiteral("Velodikt – Einstellungen"));
        QCOMPARE(fenster.tabs()->tabText(0), QStringLiteral("Allgemein"));
        QCOMPARE(fenster.tabs()->tabText(1), QStringLiteral("Modi je App"));
        // The page must keep its minimum size inside the window as well; smaller values would let
        // the user shrink it below what its rows need.
        QVERIFY(fenster.allgemein()->minimumWidth() >= 520 && fenster.allgemein()->minimumHeight() >= 440);
        // The picture is written only when the variable names a folder, so an ordinary run leaves
        // no file behind.
        if (const QString ordner = qEnvironmentVariable("VELODIKT_TEST_BILDER"); !ordner.isEmpty())
            fenster.grab().save(ordner + QStringLiteral("/einstellungen-allgemein.png"));
    }
};

// Provides main(), which creates the application object and runs each test slot between init() and
// cleanup(), once per data row. The moc output is included below because the Q_OBJECT class is
// declared in this source file and not in a header.
QTEST_MAIN(TestAllgemeinSeite)
#include "tst_allgemeinseite.moc"
