// Rewriting another application's selection in place: the selection read from a fake
// desktop, the rewrite through the engine's dispatcher with fake clients, the result
// through a fake output.
#include "EngineFakes.h"
#include "LogMitschnitt.h"
#include "StilleAnzeigen.h"
#include "core/AppSettings.h"
#include "core/DictationEngine.h"
#include "core/HinweisAnzeige.h"
#include "core/Text.h"
#include "modes/AppModus.h"
#include "modes/EigeneModiSpeicher.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"
#include "platform/fake/FakeWiedergabe.h"
#include "selection/AuswahlLeser.h"
#include "selection/AuswahlUmschreiber.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

// Each test sets up a selection, lets one pass run and compares what it left behind: the engine's
// status, the calls to the model, the output, the signal tones and the overlay hints. The object
// under test is built on the members above it and is therefore declared last, so that it is
// destroyed first.
class TestAuswahlUmschreiber : public QObject {
    Q_OBJECT

    std::unique_ptr<EngineMitFakes> m_welt;
    // Not reset in cleanup(): it stays until the next init() replaces it, and by then the reader
    // built on it is gone.
    std::unique_ptr<FakeDesktop> m_desktop;
    // This and the hints are plain members that outlive a single test, so init() has to set their
    // counts and lists back.
    FakeSignalton m_signalton;
    MerkendeHinweise m_hinweise;
    std::unique_ptr<AuswahlLeser> m_auswahl;
    std::unique_ptr<AuswahlUmschreiber> m_umschreiber;

    // Gives the focused element 7 of process 4242 an accessible selection. The process is the one
    // init() puts in front. A test that skips this call has no accessible selection and takes the
    // way through the synthetic copy.
    void markieren(const QString& auswahl)
    {
        m_desktop->setFokus(4242, 7);
        m_desktop->setAttribut(7, ElementAttribut::selectedText, auswahl);
    }
    // True only if the pass reported its end within 5 s and both the rewriter and the engine are
    // idle by then. The spy has to exist before start(), or an early signal would be missed.
    bool durchlaufen()
    {
        QSignalSpy fertig(m_umschreiber.get(), &AuswahlUmschreiber::fertig);
        m_umschreiber->start();
        return QTest::qWaitFor([&] { return !fertig.isEmpty(); }, 5000) && !m_umschreiber->laeuft()
            && !m_welt->engine->isProcessing();
    }
    // The log's entries look like "claude.rewrite(text | prompt)". The filter matches the part
    // after the client's name, so a call to another client would show up as well.
    QStringList rewrites() const { return m_welt->fabrik->protokoll.filter(QStringLiteral(".rewrite(")); }

private Q_SLOTS:
    void init()
    {
        m_welt = std::make_unique<EngineMitFakes>();
        m_desktop = std::make_unique<FakeDesktop>();
        m_desktop->setFokussiert(FokussierteAnwendung {4242, QStringLiteral("org.kde.kate")});
        m_signalton.anzahl = 0;
        m_hinweise.gezeigt.clear();
        m_hinweise.dauern.clear();
        AuswahlLeserZeiten zeiten;
        zeiten.modifierPause = 5ms;
        // Waited out where nothing is selected: the copy changes nothing.
        zeiten.kopie = 300ms;
        m_auswahl = std::make_unique<AuswahlLeser>(*m_desktop, zeiten);
        // Engine, chain, settings store, own modes and output all come from m_welt, so what a test
        // changes there is what the rewriter works with.
        m_umschreiber = std::make_unique<AuswahlUmschreiber>(*m_welt->engine, *m_welt->umschreibKette,
            *m_welt->speicher, *m_welt->eigeneModi, *m_welt->ausgabe, *m_auswahl, m_signalton, m_hinweise);
    }
    void cleanup()
    {
        // The rewriter goes first, as it was handed references to the reader and to the parts of
        // m_welt.
        m_umschreiber.reset();
        m_auswahl.reset();
        m_welt.reset();
    }

    void umschreiben_data()
    {
        QTest::addColumn<QString>("auswahl");
        QTest::addColumn<QString>("kern"); // what the model gets; empty: nothing
        QTest::addColumn<QString>("ausgabe"); // what replaces the selection; empty: nothing
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("hinweis");
        QTest::addColumn<int>("signaltoene");
        // No mode is assigned to the application in these rows, and Velo Plus is what then
        // applies.
        const QString plus = QStringLiteral("Markierung umgeschrieben (Velo Plus)");
        QTest::newRow("Text") << QStringLiteral("Hallo Welt") << QStringLiteral("Hallo Welt")
                              << QStringLiteral("Claude-Text") << plus << QString() << 0;
        // The model gets only the core, and the whitespace around it is put back on the answer: "
        // Hallo Welt\n" is sent as "Hallo Welt", "Claude-Text" comes back, and " Claude-Text\n" is
        // put out.
        QTest::newRow("Leerraum davor und Zeilenumbruch danach bleiben")
            << QStringLiteral(" Hallo Welt\n") << QStringLiteral("Hallo Welt") << QStringLiteral(" Claude-Text\n")
            << plus << QString() << 0;
        // Blank accessible text does not count as a selection, so a copy is tried. The fake
        // application does not react to it, the 300 ms run out, and the pass ends with one tone
        // and a hint.
        QTest::newRow("zwei Leerzeichen und ein Umbruch sind nichts")
            << QStringLiteral("  \n") << QString() << QString() << QStringLiteral("Nichts markiert")
            << QStringLiteral("Nichts markiert – erst Text markieren, dann Strg+Alt+R") << 1;
        // The flag is one character to the reader but two code points and four UTF-16 units. The
        // text therefore counts as 19999 + 1 = 20000 characters although its size() is 20003, and
        // it just passes. One more x makes 20001 and is refused before the model is asked.
        const QString grenze = QString(19999, QLatin1Char('x')) + QStringLiteral("🇩🇪");
        QTest::newRow("genau 20000 Zeichen")
            << grenze << grenze << QStringLiteral("Claude-Text") << plus << QString() << 0;
        QTest::newRow("20001 Zeichen") << grenze + QLatin1Char('x') << QString() << QString()
                                       << QStringLiteral("Markierung zu lang (über 20000 Zeichen)")
                                       << QStringLiteral("Markierung zu lang – nichts geändert") << 1;
    }
    void umschreiben()
    {
        QFETCH(QString, auswahl);
        QFETCH(QString, kern);
        QFETCH(QString, ausgabe);
        QFETCH(QString, status);
        QFETCH(QString, hinweis);
        QFETCH(int, signaltoene);
        markieren(auswahl);
        QVERIFY(durchlaufen());
        QCOMPARE(m_welt->engine->status(), status);
        QCOMPARE(m_signalton.anzahl, signaltoene);
        // With a core there must be exactly one call, to Claude, with this text and the Velo Plus
        // prompt; a second call would make the lists differ.
        if (kern.isEmpty())
            QVERIFY(rewrites().isEmpty());
        else
            QCOMPARE(rewrites(),
                QStringList {QStringLiteral("claude.rewrite(") + kern + QStringLiteral(" | ")
                    + rewritePrompt(Mode::plus) + QLatin1Char(')')});
        QCOMPARE(m_welt->ausgabe->ausgegeben, ausgabe.isEmpty() ? QStringList() : QStringList {ausgabe});
        // The target is an optional and is read only in rows where something was put out.
        if (!ausgabe.isEmpty()) {
            QCOMPARE(m_welt->engine->lastResult(), ausgabe);
            QCOMPARE(m_welt->ausgabe->letztesZiel->pid, pid_t(4242)); // the target of the key press
        }
        if (hinweis.isEmpty()) {
            QVERIFY(m_hinweise.gezeigt.isEmpty());
        } else {
            // The size comes first: a failed comparison leaves the test function, so first() is
            // not reached on an empty list.
            QCOMPARE(m_hinweise.gezeigt.size(), 1);
            QCOMPARE(m_hinweise.gezeigt.first().text, hinweis);
            QCOMPARE(m_hinweise.dauern.first(), 3500ms);
        }
    }

    // A selection the application copies marked secret (a password field of a password
    // manager) is neither rewritten nor sent anywhere; the overlay says why.
    void passwortWirdNichtUmgeschrieben()
    {
        // Kept to compare with at the end. markieren() is not called, so the selection has to come
        // through the copy.
        const ZwischenablageInhalt vorher {ZwischenablageItem {{QStringLiteral("text/plain"), "alt"}}};
        m_desktop->aendern(vorher);
        // Stands for the application's reaction to the synthetic copy: it puts the text on the
        // clipboard together with the type that marks it as secret.
        m_desktop->beimKopieren = [this] {
            m_desktop->aendern({ZwischenablageItem {{QStringLiteral("text/plain"), "hunter2"}, {geheimTyp, "secret"}}});
        };
        QVERIFY(durchlaufen());
        // One copy and no second attempt after the secret content was seen.
        QCOMPARE(m_desktop->gesendet, QStringList {QStringLiteral("kopieren")});
        QCOMPARE(m_welt->engine->status(), QStringLiteral("Markierung nicht gelesen (Passwort)"));
        QVERIFY(rewrites().isEmpty());
        QVERIFY(m_welt->ausgabe->ausgegeben.isEmpty());
        QCOMPARE(m_hinweise.gezeigt.size(), 1);
        QCOMPARE(m_hinweise.gezeigt.first().text, AuswahlLeser::geheimeMarkierung);
        // The earlier content is back, so the secret no longer lies on the clipboard.
        QCOMPARE(m_desktop->inhalt(), vorher);
    }

    void zeigtDenFortschritt()
    {
        markieren(QStringLiteral("Hallo"));
        QStringList verlauf;
        // Reads the status at the moment of each signal, so the list holds the texts in the order
        // they were shown.
        connect(
            m_welt->engine.get(), &DictationEngine::statusChanged, this, [&] { verlauf << m_welt->engine->status(); });
        QVERIFY(durchlaufen());
        // The whole list is compared: a step left out, repeated or swapped fails the test.
        QCOMPARE(verlauf,
            (QStringList {QStringLiteral("Lese Markierung…"), QStringLiteral("Schreibe Markierung um (Velo Plus)…"),
                QStringLiteral("Markierung umgeschrieben (Velo Plus)")}));
    }

    void umschreibenScheitert()
    {
        LogMitschnitt log;
        // Makes the fake Claude client fail. The selection itself is read normally, so the pass
        // gets as far as the rewrite.
        m_welt->fabrik->claudeErgebnis = std::unexpected(Fehler(QStringLiteral("Claude antwortet nicht.")));
        markieren(QStringLiteral("Hallo"));
        QVERIFY(durchlaufen());
        const QString text = QStringLiteral("Umschreiben fehlgeschlagen – Markierung unverändert");
        QCOMPARE(m_welt->engine->status(), text);
        QCOMPARE(m_hinweise.gezeigt.size(), 1);
        // Status line and hint carry the same text; the third field of the hint stays at its
        // default.
        QCOMPARE(m_hinweise.gezeigt.first(), (OverlayHinweis {text, QStringLiteral("dialog-warning"), {}}));
        QCOMPARE(m_signalton.anzahl, 1);
        QVERIFY(m_welt->ausgabe->ausgegeben.isEmpty());
        // The log has a general message about what rewriting needs, not the client's own "Claude
        // antwortet nicht.".
        QVERIFY(log.von(QStringLiteral("velodikt.umschreiben"))
                    .contains(QStringLiteral(
                        "critical: Markierung umschreiben: Umschreiben braucht Claude oder OpenAI-Key – Rohtext.")));
    }

    void nurInDieZwischenablage()
    {
        // The output now reports that the text only reached the clipboard. This changes the status
        // but is no failure, so there is no tone.
        m_welt->ausgabe->weg = Ausgabeweg::zwischenablage;
        markieren(QStringLiteral("Hallo"));
        QVERIFY(durchlaufen());
        QCOMPARE(m_welt->engine->status(), QStringLiteral("Umgeschrieben – Text in der Zwischenablage"));
        QCOMPARE(m_signalton.anzahl, 0);
    }

    void derModusDerAnwendung_data()
    {
        QTest::addColumn<QString>("modus");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("Emoji") << QStringLiteral("emoji") << QStringLiteral("Emoji Mode") << rewritePrompt(Mode::emoji);
        // The stored mode `normal` ends up with the name and the prompt of Velo Plus.
        QTest::newRow("1:1 wird Velo Plus")
            << QStringLiteral("normal") << QStringLiteral("Velo Plus") << rewritePrompt(Mode::plus);
        // The id after "eigen:" has to be the one the test gives its own mode, or the assignment
        // would point to nothing.
        QTest::newRow("eigener Modus") << QStringLiteral("eigen:11111111-2222-4333-8444-555555555555")
                                       << QStringLiteral("Kurz") << eigenerPrompt(QStringLiteral("Fasse kurz."));
    }
    void derModusDerAnwendung()
    {
        QFETCH(QString, modus);
        QFETCH(QString, name);
        QFETCH(QString, prompt);
        EigenerModus kurz;
        kurz.id = QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555"));
        kurz.name = QStringLiteral("Kurz");
        kurz.anweisung = QStringLiteral("Fasse kurz.");
        // Saved in every row, though only the last one refers to it, and waited for, so that the
        // mode exists before the pass looks it up.
        QVERIFY(QCoro::waitFor(m_welt->eigeneModi->sichern({kurz})));
        AppModusZuordnung kate;
        // Must equal the id of the application init() puts in front; the assignment is found
        // through it.
        kate.appId = QStringLiteral("org.kde.kate");
        kate.appName = QStringLiteral("Kate");
        kate.modus = modus;
        AppModus::speichern(*m_welt->speicher, {kate});
        markieren(QStringLiteral("Hallo"));
        QStringList verlauf;
        connect(
            m_welt->engine.get(), &DictationEngine::statusChanged, this, [&] { verlauf << m_welt->engine->status(); });
        QVERIFY(durchlaufen());
        QVERIFY(verlauf.contains(QStringLiteral("Schreibe Markierung um (") + name + QStringLiteral(")…")));
        QCOMPARE(m_welt->engine->status(), QStringLiteral("Markierung umgeschrieben (") + name + QLatin1Char(')'));
        QCOMPARE(rewrites().size(), 1);
        // The prompt is the last thing before the closing bracket, so this compares its end
        // exactly and leaves the text before it open.
        QVERIFY(rewrites().first().endsWith(QStringLiteral(" | ") + prompt + QLatin1Char(')')));
    }

    void belegtNurEinSignalton()
    {
        markieren(QStringLiteral("Hallo"));
        QSignalSpy fertig(m_umschreiber.get(), &AuswahlUmschreiber::fertig);
        m_umschreiber->start();
        // True right after start(), before the event loop runs again. This is what lets the next
        // press be turned away.
        QVERIFY(m_umschreiber->laeuft());
        m_umschreiber->start(); // a second press while the first runs
        QCOMPARE(m_signalton.anzahl, 1);
        QTRY_VERIFY(!fertig.isEmpty());
        // The press that was turned away sends no signal of its own and, as the next check shows,
        // leads to no output.
        QCOMPARE(fertig.size(), 1);
        QCOMPARE(m_welt->ausgabe->ausgegeben.size(), 1);
        QCOMPARE(m_signalton.anzahl, 1);

        // Nor during a dictation.
        m_welt->engine->startRecording(Mode::plus);
        QVERIFY(m_welt->engine->isRecording());
        m_umschreiber->start();
        // The count runs on through the test: one tone from the second press above, one from this
        // press during the recording, and a third below while the engine is processing.
        QCOMPARE(m_signalton.anzahl, 2);
        QVERIFY(!m_umschreiber->laeuft());
        // Ends the recording, so that the next block is turned away for the processing alone.
        m_welt->engine->verwerfen();

        // Nor while a dictation is still being processed.
        m_welt->engine->setProcessing(true);
        m_umschreiber->start();
        QCOMPARE(m_signalton.anzahl, 3);
        QVERIFY(!m_umschreiber->laeuft());
        // Still the single output of the first pass.
        QCOMPARE(m_welt->ausgabe->ausgegeben.size(), 1);
        m_welt->engine->setProcessing(false);
    }

    void gehalteneTastenGebenNichtsMarkiert()
    {
        // No accessible selection, and Strg and Alt held on past the wait: no copy at all.
        m_desktop->modifier = Qt::ControlModifier | Qt::AltModifier;
        // Would deliver a text at once if a copy were sent, so "Nichts markiert" can only come
        // from the copy not being sent.
        m_desktop->beimKopieren = [this] {
            m_desktop->aendern({ZwischenablageItem {{QStringLiteral("text/plain"), "x"}}});
        };
        QVERIFY(durchlaufen());
        QCOMPARE(m_welt->engine->status(), QStringLiteral("Nichts markiert"));
        QVERIFY(m_desktop->gesendet.isEmpty());
    }

    // No accessible selection while the desktop lets us send no keys (the user not asked
    // yet): no copy now or later, and a message of its own instead of "Nichts markiert".
    void ohneTastenKeineKopie()
    {
        // Unlike held keys, which may still be let go, this rules the copy out from the start, and
        // status and hint say so in words of their own.
        m_desktop->tasten = false;
        m_desktop->beimKopieren = [this] {
            m_desktop->aendern({ZwischenablageItem {{QStringLiteral("text/plain"), "x"}}});
        };
        QVERIFY(durchlaufen());
        QCOMPARE(m_welt->engine->status(), QStringLiteral("Markierung nicht lesbar"));
        QVERIFY(m_desktop->gesendet.isEmpty());
        QCOMPARE(m_hinweise.gezeigt.size(), 1);
        QCOMPARE(m_hinweise.gezeigt[0].text,
            QStringLiteral("Markierung nicht lesbar – der Desktop erlaubt gerade keine Tasten"));
        QVERIFY(rewrites().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAuswahlUmschreiber)
#include "tst_auswahlumschreiber.moc"
