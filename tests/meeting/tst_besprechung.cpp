// A meeting from consent to the finished file, against fakes of the recorder, the
// recognisers, the language model and the desktop; files go to temporary folders.
#include "BesprechungsFakes.h"
#include "EngineFakes.h"
#include "core/AppSettings.h"
#include "core/Schluesselbund.h"
#include "meeting/Besprechung.h"
#include "meeting/BesprechungsText.h"
#include "platform/fake/FakeSecretItems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using Art = BesprechungsPhase::Art;

namespace {

// An unreadable or absent file gives an empty string, so a contains() or endsWith() check on it
// fails in the test instead of stopping here.
QString lesen(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Each test drives one Besprechung through its phases and checks it from outside: the phases it
// reports, what the fakes were asked, and the files left on disk. Qt Test calls init() and
// cleanup() around each function and each data row, so no state passes from one to the next except
// the home folder. A typical test sets up the fakes, calls aufnehmen(), then beenden(), waits with
// fertigOderFehler() and compares. Live sessions exist only once recording has begun, so their
// results are set after aufnehmen().
class TestBesprechung : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Holds both folders below; resetting it deletes everything a test has written.
    std::unique_ptr<QTemporaryDir> m_ablage;
    std::unique_ptr<EngineMitFakes> m_welt;
    std::unique_ptr<FakeOberflaeche> m_oberflaeche;
    std::unique_ptr<FakeKi> m_ki;
    // Declared after the fakes it works with, so it would also be destroyed before them if
    // cleanup() had not already done so.
    std::unique_ptr<Besprechung> m_besprechung;
    // One entry per phaseChanged signal, in order. The phase at construction is not in it, because
    // bauen() connects afterwards; in a normal run the first entry is therefore laeuft.
    QList<BesprechungsPhase> m_phasen;

    // Nothing makes this folder beforehand: Besprechung has to create it when it first saves
    // something. speichernScheitert() relies on that by putting a file in its place.
    QString ordner() const { return m_ablage->filePath(QStringLiteral("Besprechungen")); }
    // The second place for a recording, used when the meetings folder cannot take it.
    QString ausweichOrdner() const { return m_ablage->filePath(QStringLiteral("Aufnahmen")); }

    // Needs m_welt, m_ki and m_oberflaeche to exist already. The callback keeps a bare pointer to
    // the FakeKi, so m_ki must stay alive, and must not be replaced, as long as m_besprechung is
    // there.
    void bauen(BesprechungsAblage ablage)
    {
        m_besprechung = std::make_unique<Besprechung>(
            *m_welt->recorder, *m_welt->fabrik, *m_welt->settings, *m_welt->schluesselbund,
            [ki = m_ki.get()](QString text, Mode mode, QString prompt) { return ki->umschreiben(text, mode, prompt); },
            *m_oberflaeche, std::move(ablage));
        m_phasen.clear();
        // The phase is read while the signal is being delivered, so short-lived phases are
        // recorded too, which polling in a wait loop could miss.
        connect(m_besprechung.get(), &Besprechung::phaseChanged, this, [this] { m_phasen << m_besprechung->phase(); });
    }

    // Starts a meeting and waits until it records. The wait runs the event loop, since consent may
    // be given after startenMitRueckfrage() has returned. False after five seconds, for example
    // when the microphone fails.
    bool aufnehmen()
    {
        m_besprechung->startenMitRueckfrage();
        return QTest::qWaitFor([&] { return m_besprechung->phase().art == Art::laeuft; }, 5000);
    }

    // Waits for either end of the processing, so an unexpected error shows up at once in the phase
    // comparison that follows instead of as a timeout. Call it after beenden(), which leaves the
    // old phase before it returns; otherwise the end of an earlier meeting would satisfy it
    // immediately.
    bool fertigOderFehler()
    {
        return QTest::qWaitFor(
            [&] {
                const Art art = m_besprechung->phase().art;
                return art == Art::fertig || art == Art::fehler;
            },
            5000);
    }

    // Bare file names without the folder; the list is empty when the folder does not exist.
    QStringList mdDateien() const { return QDir(ordner()).entryList({QStringLiteral("*.md")}, QDir::Files); }

private Q_SLOTS:
    // Whatever is looked up through HOME lands in a temporary folder for the whole run, not in
    // that of the person running the tests.
    void initTestCase() { qputenv("HOME", m_home.path().toLocal8Bit()); }

    void init()
    {
        m_ablage = std::make_unique<QTemporaryDir>();
        m_welt = std::make_unique<EngineMitFakes>();
        // Language and vocabulary reappear word for word in the recogniser calls that the fake
        // factory logs, so changing them here changes the strings expected further down.
        m_welt->settings->setLanguage(QStringLiteral("de"));
        m_welt->settings->setVocabulary(QStringLiteral("Wendrath, Ostkamp"));
        m_oberflaeche = std::make_unique<FakeOberflaeche>();
        m_ki = std::make_unique<FakeKi>();
        // First the folder for meeting files, then the places for a kept recording in the order
        // they are tried: beside the meeting files, and if that fails the second folder.
        bauen({ordner(), {ordner(), ausweichOrdner()}});
    }

    void cleanup()
    {
        // Besprechung goes first because its callback points into m_ki and because its destructor
        // may still move a recording. For the same reason the temporary folder goes last.
        m_besprechung.reset();
        m_ki.reset();
        m_oberflaeche.reset();
        m_welt.reset();
        m_ablage.reset();
    }

    // The whole way with each recogniser and each kind of answer of the language model.
    void ganzeBesprechung_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<UmschreibErgebnis>("antwort");
        QTest::addColumn<QString>("block");
        // The blank lines around this answer are deliberate input: the expected block below has
        // none in front and exactly one blank line behind, whatever the model sends.
        const UmschreibErgebnis gut {QStringLiteral("\n## Zusammenfassung\n- Fenster bestellt\n\n"), true, {}};
        const QString mit = QStringLiteral("## Zusammenfassung\n- Fenster bestellt\n\n");
        QTest::newRow("live, summary") << true << gut << mit;
        QTest::newRow("file, summary") << false << gut << mit;
        // The text "roh" comes with a false flag, so it must not reach the file; the error takes
        // the place of the summary.
        QTest::newRow("error text") << false
                                    << UmschreibErgebnis {QStringLiteral("roh"), false, QStringLiteral("Claude: 529")}
                                    << QStringLiteral("_Keine Zusammenfassung: Claude: 529 – „Zusammenfassung "
                                                      "erstellen“ versucht es erneut_\n\n");
        // Without a summary and without an error text, the block falls back to a general reason.
        QTest::newRow("no model reached") << false << UmschreibErgebnis {QStringLiteral("roh"), false, std::nullopt}
                                          << QStringLiteral("_Keine Zusammenfassung: KI nicht erreichbar_\n\n");
        // Flagged as a success, but nothing remains after trimming, so it counts as no summary at
        // all.
        QTest::newRow("blank summary") << true << UmschreibErgebnis {QStringLiteral(" \n "), true, std::nullopt}
                                       << QStringLiteral("_Keine Zusammenfassung: KI nicht erreichbar_\n\n");
    }
    void ganzeBesprechung()
    {
        QFETCH(bool, live);
        QFETCH(UmschreibErgebnis, antwort);
        QFETCH(QString, block);
        // The factory offers live recognition in every row; the engine setting alone decides. With
        // "apple" the finished file has to be recognised although live would be possible.
        m_welt->fabrik->live = true;
        m_welt->settings->setSttEngine(live ? QStringLiteral("live") : QStringLiteral("apple"));
        // The blanks and the line break at the ends have to be trimmed off: what is left is 38
        // characters long, the number in the log line expected below, and it is this trimmed text
        // that goes to the model and into the file.
        m_welt->fabrik->erkennung = QStringLiteral("  Wir bestellen die Fenster bei Ostkamp.\n");
        m_ki->antwort = antwort;

        // An ignored message that never arrives fails the test, so this also checks that the line
        // is logged.
        QTest::ignoreMessage(QtInfoMsg, "Besprechung gestartet");
        QVERIFY(aufnehmen());
        QCOMPARE(m_oberflaeche->gefragt, 1);
        const QDateTime seit = m_besprechung->phase().seit;
        QVERIFY(qAbs(seit.secsTo(QDateTime::currentDateTime())) < 5);
        QCOMPARE(m_welt->recorder->starts, 1);
        // The path is noted while recording, because the file itself has to be gone once the
        // meeting is saved.
        const QString aufnahme = m_welt->recorder->letzteDatei;
        if (live) {
            QCOMPARE(
                m_welt->fabrik->protokoll.first(), QStringLiteral("live(language=de, vocabulary=Wendrath, Ostkamp)"));
            m_welt->fabrik->letzteLiveSitzung->ergebnis = m_welt->fabrik->erkennung;
            // Every captured buffer goes to the live recogniser.
            m_welt->recorder->pushAudio({{48000, 2}, std::vector<float>(2 * 4096)});
            // The buffer holds 2 * 4096 = 8192 values for two channels, which the session counts
            // as 4096 frames.
            QCOMPARE(m_welt->fabrik->letzteLiveSitzung->angehaengt, 4096);
        } else {
            // With file recognition nothing listens to the recorder's buffers.
            QVERIFY(!m_welt->recorder->pufferEmpfaenger());
        }

        QTest::ignoreMessage(QtInfoMsg, "Besprechung: 38 Zeichen erkannt");
        m_besprechung->beenden();
        // Compared without running the event loop in between: beenden() itself has to change the
        // phase and detach the buffer receiver, before any recognition result can arrive.
        QCOMPARE(m_besprechung->phase(), BesprechungsPhase::verarbeitet(QStringLiteral("Text wird erkannt…")));
        QVERIFY(!m_welt->recorder->pufferEmpfaenger());
        QVERIFY(fertigOderFehler());

        const QStringList dateien = mdDateien();
        QCOMPARE(dateien.size(), 1);
        const QString datei = QDir(ordner()).filePath(dateien[0]);
        QCOMPARE(m_besprechung->phase(), BesprechungsPhase::fertig(datei));
        // The laeuft entry carries the same start time that was read during the recording. The
        // final phase is left out here, as it was compared above.
        QCOMPARE(m_phasen.mid(0, 3),
            (QList {BesprechungsPhase::laeuft(seit),
                BesprechungsPhase::verarbeitet(QStringLiteral("Text wird erkannt…")),
                BesprechungsPhase::verarbeitet(QStringLiteral("Zusammenfassung und To-dos…"))}));
        // The name comes from the start of the meeting, not its end, and is exact to the minute:
        // one begun at 14:05 gives a name ending in "14-05 Besprechung.md".
        QCOMPARE(dateien[0],
            BesprechungsText::formatiert(seit, QStringLiteral("yyyy-MM-dd HH-mm")) + QStringLiteral(" Besprechung.md"));
        const QString text = lesen(datei);
        QVERIFY2(text.contains(QStringLiteral("> Automatisch mitgeschrieben")), qPrintable(text));
        // Matching the end of the file fixes the order as well: a blank line, the summary or the
        // reason for its absence, then the transcript and nothing behind it.
        QVERIFY2(text.endsWith(QStringLiteral("\n\n") + block
                     + QStringLiteral("## Mitschrift\n\nWir bestellen die Fenster bei Ostkamp.\n")),
            qPrintable(text));
        // Opened exactly once, even when the summary is missing.
        QCOMPARE(m_oberflaeche->geoeffnet, QStringList {datei});
        // The audio of a saved meeting is not kept.
        QVERIFY(!QFile::exists(aufnahme));
        // One call per meeting: a failed answer is not followed by an automatic second attempt.
        QCOMPARE(m_ki->aufrufe.size(), 1);
        QCOMPARE(std::get<0>(m_ki->aufrufe[0]), QStringLiteral("Wir bestellen die Fenster bei Ostkamp."));
        QCOMPARE(std::get<1>(m_ki->aufrufe[0]), Mode::plus);
        QCOMPARE(std::get<2>(m_ki->aufrufe[0]), Besprechung::zusammenfassungsPrompt);
        // Any edit that changes the length of the prompt fails here, so this number has to be
        // moved along with it.
        QCOMPARE(Besprechung::zusammenfassungsPrompt.size(), 884);
        // Live recognition leaves no second recognition of the file.
        QCOMPARE(m_welt->fabrik->protokoll.filter(QStringLiteral("transcribe(")).size(), live ? 0 : 1);
    }

    // Live recognition fell behind and left audio out: the recording is recognised instead,
    // nothing of the meeting is lost.
    void liveKommtNichtNach()
    {
        m_welt->fabrik->live = true;
        m_welt->settings->setSttEngine(QStringLiteral("live"));
        m_welt->fabrik->erkennung = QStringLiteral("Alles, was gesagt wurde.");
        QVERIFY(aufnehmen());
        m_welt->fabrik->letzteLiveSitzung->ergebnis = QStringLiteral("Nur der Anfang");
        // The session does return a text, yet this flag must outweigh it. "Nur der Anfang" would
        // otherwise end up in the file as if it were the whole meeting.
        m_welt->fabrik->letzteLiveSitzung->unvollstaendig = true;
        m_besprechung->beenden();
        QVERIFY(fertigOderFehler());
        QCOMPARE(m_besprechung->phase().art, Art::fertig);
        const QString text = lesen(m_besprechung->phase().datei);
        QVERIFY2(text.endsWith(QStringLiteral("## Mitschrift\n\nAlles, was gesagt wurde.\n")), qPrintable(text));
        // Here one recognition of the file is right, whereas a live session that kept up leaves
        // none.
        QCOMPARE(m_welt->fabrik->protokoll.filter(QStringLiteral("transcribe(")).size(), 1);
    }

    void ohneEinverstaendnisBleibtAllesWieEsWar()
    {
        m_oberflaeche->antwort = false;
        m_besprechung->startenMitRueckfrage();
        QTRY_COMPARE(m_oberflaeche->gefragt, 1);
        QCOMPARE(m_besprechung->phase(), BesprechungsPhase::bereit());
        QCOMPARE(m_welt->recorder->starts, 0);
        // Not even a passing phase is reported: a refusal leaves no trace for the overview to
        // show.
        QVERIFY(m_phasen.isEmpty());
    }

    // No second meeting while one records, is processed or is being asked for.
    void nurEineBesprechungZurZeit()
    {
        m_besprechung->beenden(); // nothing runs: nothing happens
        QVERIFY(m_phasen.isEmpty());

        // Holds the consent question open, so the second start arrives while the first is still
        // waiting for its answer. It must not ask again.
        m_oberflaeche->anhalten = true;
        m_besprechung->startenMitRueckfrage();
        m_besprechung->startenMitRueckfrage();
        QCOMPARE(m_oberflaeche->gefragt, 1);
        m_oberflaeche->anhalten = false;
        Q_EMIT m_oberflaeche->beantwortet();
        QTRY_COMPARE(m_besprechung->phase().art, Art::laeuft);

        m_besprechung->startenMitRueckfrage();
        QCOMPARE(m_oberflaeche->gefragt, 1);
        // Holds the model's answer back, which keeps the meeting in the processing phase while
        // further starts and stops are tried.
        m_ki->anhalten = true;
        m_besprechung->beenden();
        QTRY_COMPARE(m_ki->aufrufe.size(), 1);
        QCOMPARE(m_besprechung->phase().art, Art::verarbeitet);
        m_besprechung->startenMitRueckfrage();
        // Stopping while the meeting is already processed must not start a second processing. The
        // single recorder start checked below shows that nothing was recorded anew either.
        m_besprechung->beenden();
        QCOMPARE(m_oberflaeche->gefragt, 1);
        QCOMPARE(m_welt->recorder->starts, 1);
        Q_EMIT m_ki->weiter();
        QTRY_COMPARE(m_besprechung->phase().art, Art::fertig);
    }

    // The live session is set up before the recorder starts, so a failed start has to undo it: the
    // session is aborted and the buffer receiver detached. Otherwise an abandoned session would
    // stay attached for the next attempt.
    void mikrofonNichtBereit()
    {
        m_welt->fabrik->live = true;
        m_welt->settings->setSttEngine(QStringLiteral("live"));
        m_welt->recorder->startFehler = Fehler(QStringLiteral("Quelle belegt"));
        m_besprechung->startenMitRueckfrage();
        QTRY_COMPARE(
            m_besprechung->phase(), BesprechungsPhase::fehler(QStringLiteral("Mikrofon nicht bereit: Quelle belegt")));
        QVERIFY(m_welt->fabrik->letzteLiveSitzung->abgebrochen);
        QVERIFY(!m_welt->recorder->pufferEmpfaenger());
        // The next try works once the microphone does.
        m_welt->recorder->startFehler.reset();
        // The error phase does not block a new start; it needs no reset in between.
        QVERIFY(aufnehmen());
    }

    // Nothing recognised: no file; the recording is kept beside the meeting files and shown.
    void keinTextErkannt_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<Ergebnis>("erkennung");
        QTest::addColumn<QString>("grund");
        // Recognition succeeds but yields only blanks. That counts as no text, and since there is
        // no error the message carries no reason in brackets.
        QTest::newRow("silence") << false << Ergebnis(QStringLiteral(" \n")) << QString();
        QTest::newRow("file recognition fails")
            << false << fehlschlag(QStringLiteral("Modell fehlt")) << QStringLiteral(" (Modell fehlt)");
        QTest::newRow("live recognition fails")
            << true << fehlschlag(QStringLiteral("Dekoder weg")) << QStringLiteral(" (Dekoder weg)");
    }
    void keinTextErkannt()
    {
        QFETCH(bool, live);
        QFETCH(Ergebnis, erkennung);
        QFETCH(QString, grund);
        // Unlike in ganzeBesprechung(), the setting says "live" in every row and the factory
        // decides. Where it offers no live session, the file is recognised although the setting
        // asks for live.
        m_welt->fabrik->live = live;
        m_welt->settings->setSttEngine(QStringLiteral("live"));
        m_welt->fabrik->erkennung = erkennung;
        QVERIFY(aufnehmen());
        if (live)
            m_welt->fabrik->letzteLiveSitzung->ergebnis = erkennung;
        const QString aufnahme = m_welt->recorder->letzteDatei;
        // Silence is not an error, so no critical message is expected for it.
        if (!erkennung)
            QTest::ignoreMessage(QtCriticalMsg,
                qPrintable(
                    QStringLiteral("Besprechung: Erkennung fehlgeschlagen: ") + erkennung.error().errorDescription()));
        m_besprechung->beenden();
        QVERIFY(fertigOderFehler());

        const QStringList wav = QDir(ordner()).entryList({QStringLiteral("*.wav")}, QDir::Files);
        QCOMPARE(wav.size(), 1);
        const QString gesichert = QDir(ordner()).filePath(wav[0]);
        QVERIFY(wav[0].endsWith(QStringLiteral(" Besprechung (Aufnahme).wav")));
        // The message names the full path of the kept recording, so the user can find it even
        // without the file manager.
        QCOMPARE(m_besprechung->phase(),
            BesprechungsPhase::fehler(
                QStringLiteral("Kein Text erkannt") + grund + QStringLiteral(" – Aufnahme gesichert: ") + gesichert));
        // Moved, not copied: nothing remains at the recorder's own path.
        QVERIFY(!QFile::exists(aufnahme));
        // The recording is shown in its folder, whereas a finished meeting file is opened.
        QCOMPARE(m_oberflaeche->gezeigt, QStringList {gesichert});
        QVERIFY(mdDateien().isEmpty());
        QVERIFY(m_ki->aufrufe.isEmpty());
        // A failing live recogniser is not followed by a second try on the file.
        QCOMPARE(m_welt->fabrik->protokoll.filter(QStringLiteral("transcribe(")).size(), live ? 0 : 1);
    }

    // With neither text nor recording there is nothing to keep: the message says so, and no folder
    // is shown.
    void keinTextUndKeineAufnahme()
    {
        m_welt->recorder->keineDatei = true;
        m_welt->fabrik->erkennung = QString();
        QVERIFY(aufnehmen());
        m_besprechung->beenden();
        QVERIFY(fertigOderFehler());
        QCOMPARE(m_besprechung->phase(),
            BesprechungsPhase::fehler(QStringLiteral("Kein Text erkannt – keine Aufnahme vorhanden.")));
        QVERIFY(m_oberflaeche->gezeigt.isEmpty());
    }

    // The meetings folder cannot be made: the text is offered for copying, the recording is
    // kept in the second folder, no summary is asked for.
    void speichernScheitert()
    {
        QFile sperre(ordner());
        QVERIFY(sperre.open(QIODevice::WriteOnly)); // a file where the folder should be
        sperre.close();
        m_welt->fabrik->erkennung = QStringLiteral("Angebot bis Freitag");
        QVERIFY(aufnehmen());
        const QDateTime seit = m_besprechung->phase().seit;
        // Matched by its beginning only, because the rest is the reason for the failure, which may
        // differ between systems.
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("^Besprechung: Speichern fehlgeschlagen: ")));
        // Created before beenden(), so that the one change from nothing to the offered text is
        // counted.
        QSignalSpy ungespeichert(m_besprechung.get(), &Besprechung::ungespeichertChanged);
        m_besprechung->beenden();
        QVERIFY(fertigOderFehler());

        QCOMPARE(m_besprechung->phase(),
            BesprechungsPhase::fehler(
                QStringLiteral("Speichern fehlgeschlagen – Mitschrift unten kopieren. Die Aufnahme ist gesichert.")));
        // value() throws if no text is offered, so a missing offer cannot pass unnoticed.
        const QString erwartet = m_besprechung->ungespeichert().value();
        // The text already has the full layout of a meeting file, with the "not yet" block where
        // the summary would go. The file is thus written before the model is asked, and when that
        // first write fails the model is not asked at all.
        QVERIFY(erwartet.contains(
            BesprechungsText::blockNochNicht() + QStringLiteral("## Mitschrift\n\nAngebot bis Freitag\n")));
        QVERIFY(erwartet.startsWith(QStringLiteral("# Besprechung ")
            + BesprechungsText::formatiert(seit, QStringLiteral("dd.MM.yyyy, HH:mm"))));
        QCOMPARE(ungespeichert.size(), 1);
        // The blocked folder is the first place for recordings too, so this one must have gone to
        // the second.
        QCOMPARE(QDir(ausweichOrdner()).entryList({QStringLiteral("*.wav")}, QDir::Files).size(), 1);
        QVERIFY(m_ki->aufrufe.isEmpty());
        QVERIFY(m_oberflaeche->geoeffnet.isEmpty());

        // Cleared when the next meeting is stopped.
        QVERIFY(QFile::remove(ordner()));
        QVERIFY(aufnehmen());
        m_besprechung->beenden();
        // Compared right after beenden(), without waiting: the old text has to be gone as soon as
        // the new processing begins.
        QCOMPARE(m_besprechung->ungespeichert(), std::nullopt);
        // Lets the processing come to its end before cleanup() takes the fakes away.
        QVERIFY(fertigOderFehler());
    }

    // The summary failed; asked again later it lands in the file.
    void zusammenfassungNachholen()
    {
        m_welt->fabrik->erkennung = QStringLiteral("Termin am Montag");
        m_ki->antwort = {QStringLiteral("roh"), false, QStringLiteral("Claude: überlastet")};
        QVERIFY(aufnehmen());
        m_besprechung->beenden();
        QVERIFY(fertigOderFehler());
        const QString datei = m_besprechung->phase().datei;
        // The marker stands in the file as long as its summary is missing, and has to be gone once
        // a later attempt succeeds.
        QVERIFY(lesen(datei).contains(BesprechungsText::fehltMarke));

        m_ki->antwort = {QStringLiteral("## Zusammenfassung\n- Termin Montag"), true, std::nullopt};
        // Holds the answer back so that the running state and the second press can be checked.
        m_ki->anhalten = true;
        QSignalSpy laeuft(m_besprechung.get(), &Besprechung::nachholenLaeuftChanged);
        m_besprechung->zusammenfassungNachholen();
        QVERIFY(m_besprechung->nachholenLaeuft());
        m_besprechung->zusammenfassungNachholen(); // a second press while it runs does nothing
        // One call from the meeting itself and one from the first press. No waiting is needed, as
        // the model is called before zusammenfassungNachholen() returns.
        QCOMPARE(m_ki->aufrufe.size(), 2);
        // Only the transcript goes to the model again, without the headings and without the block
        // about the missing summary.
        QCOMPARE(std::get<0>(m_ki->aufrufe[1]), QStringLiteral("Termin am Montag"));
        QCOMPARE(std::get<2>(m_ki->aufrufe[1]), Besprechung::zusammenfassungsPrompt);
        // The end of the meeting has already opened the file once; cleared here so that the
        // comparison below sees only what the retry opens.
        m_oberflaeche->geoeffnet.clear();
        Q_EMIT m_ki->weiter();
        QTRY_VERIFY(!m_besprechung->nachholenLaeuft());
        // Once for the start and once for the end; the ignored second press adds no signal.
        QCOMPARE(laeuft.size(), 2);
        const QString text = lesen(datei);
        QVERIFY2(
            text.contains(QStringLiteral("## Zusammenfassung\n- Termin Montag\n\n## Mitschrift\n\nTermin am Montag")),
            qPrintable(text));
        QVERIFY(!text.contains(BesprechungsText::fehltMarke));
        QCOMPARE(m_besprechung->phase(), BesprechungsPhase::fertig(datei));
        QCOMPARE(m_oberflaeche->geoeffnet, QStringList {datei});

        // With a summary in place, another one changes nothing.
        m_ki->anhalten = false;
        // From here on the model answers at once, so the following call cannot get stuck if it
        // reaches the model.
        m_oberflaeche->geoeffnet.clear();
        m_besprechung->zusammenfassungNachholen();
        QTRY_VERIFY(!m_besprechung->nachholenLaeuft());
        // The whole text is compared: neither a second summary nor altered blank lines may appear,
        // and the file is not opened again.
        QCOMPARE(lesen(datei), text);
        QCOMPARE(m_besprechung->phase(), BesprechungsPhase::fertig(datei));
        QVERIFY(m_oberflaeche->geoeffnet.isEmpty());

        m_besprechung->oeffnen();
        QCOMPARE(m_oberflaeche->geoeffnet, QStringList {datei});
    }

    // A retry ending while a new meeting records or is processed must not take that
    // meeting's phase away: it could never be stopped, or would seem finished.
    void nachholenWaehrendEinerNeuenBesprechung_data()
    {
        QTest::addColumn<bool>("verarbeitet"); // the new one is stopped and being recognised
        QTest::newRow("records") << false;
        QTest::newRow("is processed") << true;
    }
    void nachholenWaehrendEinerNeuenBesprechung()
    {
        QFETCH(bool, verarbeitet);
        m_ki->antwort = {QStringLiteral("roh"), false, std::nullopt};
        QVERIFY(aufnehmen());
        m_besprechung->beenden();
        QVERIFY(fertigOderFehler());
        // Noted now, because the phase will soon belong to the new meeting and no longer lead to
        // this file.
        const QString datei = m_besprechung->phase().datei;

        m_ki->antwort = {QStringLiteral("- Punkt"), true, std::nullopt};
        m_ki->anhalten = true;
        m_besprechung->zusammenfassungNachholen();
        // A running retry does not prevent a new meeting from starting.
        QVERIFY(aufnehmen());
        if (verarbeitet) {
            *m_welt->fabrik->transkriptionHaengt = true;
            m_besprechung->beenden();
            QCOMPARE(m_besprechung->phase(), BesprechungsPhase::verarbeitet(QStringLiteral("Text wird erkannt…")));
        }
        // Answers the retry of the old meeting. Its summary has to reach the old file although the
        // current phase knows nothing of that file any more.
        Q_EMIT m_ki->weiter();
        QTRY_VERIFY(!m_besprechung->nachholenLaeuft());
        QVERIFY(lesen(datei).contains(QStringLiteral("- Punkt\n\n## Mitschrift")));
        if (verarbeitet) {
            QCOMPARE(m_besprechung->phase(), BesprechungsPhase::verarbeitet(QStringLiteral("Text wird erkannt…")));
            // Switched off before the new meeting gets as far as its own summary, which would
            // otherwise be held back as well and never finish.
            m_ki->anhalten = false;
            m_welt->fabrik->transkriptionFreigeben();
        } else {
            QCOMPARE(m_besprechung->phase().art, Art::laeuft);
            m_ki->anhalten = false;
            m_besprechung->beenden();
        }
        QVERIFY(fertigOderFehler());
        QCOMPARE(m_besprechung->phase().art, Art::fertig);
        // File names are exact only to the minute, and both meetings usually begin within the same
        // one. The second must then get another name instead of overwriting the first.
        QVERIFY(m_besprechung->phase().datei != datei);
        QCOMPARE(mdDateien().size(), 2);
    }

    // The user edits the opened file while the model thinks: the summary goes into the text
    // as it is then. When its layout is gone, nothing of it is overwritten: the summary is
    // written beside it, and the user told so.
    void dateiWaehrendDesNachholensGeaendert_data()
    {
        QTest::addColumn<bool>("aufbauBleibt");
        QTest::newRow("edited") << true;
        QTest::newRow("layout gone") << false;
    }
    void dateiWaehrendDesNachholensGeaendert()
    {
        QFETCH(bool, aufbauBleibt);
        m_welt->fabrik->erkennung = QStringLiteral("Termin am Montag");
        m_ki->antwort = {QStringLiteral("roh"), false, QStringLiteral("OpenAI: insufficient_quota")};
        QVERIFY(aufnehmen());
        m_besprechung->beenden();
        QVERIFY(fertigOderFehler());
        const QString datei = m_besprechung->phase().datei;

        m_ki->antwort = {QStringLiteral("## Zusammenfassung\n- Termin Montag"), true, std::nullopt};
        m_ki->anhalten = true;
        m_besprechung->zusammenfassungNachholen();
        // The model already has the old transcript at this point. In the first row the block for
        // the missing summary and the heading of the transcript survive the edit; in the second
        // both are gone, so there is no place left to put a summary.
        const QString bearbeitet = aufbauBleibt
            ? lesen(datei).replace(QStringLiteral("Termin am Montag"), QStringLiteral("Termin am Montag um 9 Uhr"))
                + QStringLiteral("\nNachtrag von Hand\n")
            : QStringLiteral("# Meine eigenen Notizen\n\nNur noch das.\n");
        QFile f(datei);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bearbeitet.toUtf8());
        // Closed, and so written out, before the answer is released: the retry has to find the
        // edited text when it reads the file again.
        f.close();
        m_oberflaeche->geoeffnet.clear();
        Q_EMIT m_ki->weiter();
        QTRY_VERIFY(!m_besprechung->nachholenLaeuft());

        const QString text = lesen(datei);
        if (aufbauBleibt) {
            QVERIFY2(text.contains(QStringLiteral("## Zusammenfassung\n- Termin Montag\n\n## Mitschrift\n\nTermin am "
                                                  "Montag um 9 Uhr\n\nNachtrag von Hand")),
                qPrintable(text));
            QVERIFY(!text.contains(BesprechungsText::fehltMarke));
            QCOMPARE(m_besprechung->phase(), BesprechungsPhase::fertig(datei));
            QCOMPARE(m_oberflaeche->geoeffnet, QStringList {datei});
        } else {
            // The user's own text is left exactly as it was.
            QCOMPARE(text, bearbeitet);
            // chopped(3) takes off ".md", so "… Besprechung.md" becomes "… Besprechung –
            // Zusammenfassung.md".
            const QString daneben = datei.chopped(3) + QStringLiteral(" – Zusammenfassung.md");
            QCOMPARE(lesen(daneben), QStringLiteral("## Zusammenfassung\n- Termin Montag\n\n"));
            QCOMPARE(m_besprechung->phase(),
                BesprechungsPhase::fehler(
                    QStringLiteral("Die Datei wurde inzwischen geändert – die Zusammenfassung steht daneben: ")
                    + QFileInfo(daneben).fileName()));
            QCOMPARE(m_oberflaeche->geoeffnet, QStringList {daneben});
        }
    }

    // The file cannot take the summary (here: a full disk, a small file system of its own,
    // which needs root to mount): it is kept beside the file and the overview says so,
    // never "done".
    void nachholenSchreibenScheitert()
    {
        // Without root the test is skipped, not failed.
        if (::geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root (as in CI)");
        // The mount needs an existing folder, so here it is made in advance.
        QVERIFY(QDir().mkpath(ordner()));
        QProcess mount;
        mount.start(QStringLiteral("mount"),
            {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=64k,mode=700"),
                QStringLiteral("tmpfs"), ordner()});
        QVERIFY(mount.waitForFinished(10000) && mount.exitCode() == 0);
        // A failing check returns from the function early; the guard unmounts even then, and does
        // so before cleanup() deletes the temporary folder.
        const auto aushaengen = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {ordner()}); });

        // A transcript of 40 KB: the file fits once, not twice.
        m_welt->fabrik->erkennung = QStringLiteral("Termin am Montag. ").repeated(2300);
        m_ki->antwort = {QStringLiteral("roh"), false, QStringLiteral("Claude: überlastet")};
        QVERIFY(aufnehmen());
        m_besprechung->beenden();
        QVERIFY(fertigOderFehler());
        const QString datei = m_besprechung->phase().datei;
        // The repeated sentence has 18 characters, so the transcript takes 18 * 2300 = 41400 bytes
        // of the 65536. A second full copy would need 82800 and does not fit, while the short
        // summary on its own still does. The text is kept here to show that the failed write has
        // changed nothing.
        const QString vorher = lesen(datei);
        QVERIFY(vorher.contains(BesprechungsText::fehltMarke));

        m_ki->antwort = {QStringLiteral("## Zusammenfassung\n- Termin Montag"), true, std::nullopt};
        m_oberflaeche->geoeffnet.clear();
        m_besprechung->zusammenfassungNachholen();
        QTRY_VERIFY(!m_besprechung->nachholenLaeuft());
        QCOMPARE(lesen(datei), vorher);
        const QString daneben = datei.chopped(3) + QStringLiteral(" – Zusammenfassung.md");
        QCOMPARE(lesen(daneben), QStringLiteral("## Zusammenfassung\n- Termin Montag\n\n"));
        // Worded differently from the case of an edited file, so the user learns that the writing
        // failed and not that the layout was changed.
        QCOMPARE(m_besprechung->phase(),
            BesprechungsPhase::fehler(
                QStringLiteral("Die Zusammenfassung ließ sich nicht in die Datei schreiben – sie steht daneben: ")
                + QFileInfo(daneben).fileName()));
        QCOMPARE(m_oberflaeche->geoeffnet, QStringList {daneben});
    }

    void nachholenOhneLesbareDatei()
    {
        QVERIFY(aufnehmen());
        m_besprechung->beenden();
        QVERIFY(fertigOderFehler());
        QVERIFY(QFile::remove(m_besprechung->phase().datei));
        m_besprechung->zusammenfassungNachholen();
        // Checked without waiting: with no file to read, the retry does not even begin, and the
        // one model call is that of the meeting itself.
        QVERIFY(!m_besprechung->nachholenLaeuft());
        QCOMPARE(m_ki->aufrufe.size(), 1);
    }

    void fortschrittDerErkennung()
    {
        m_welt->fabrik->fortschritte = {12, 57};
        QVERIFY(aufnehmen());
        m_besprechung->beenden();
        QVERIFY(fertigOderFehler());
        // Starts at index 1 to pass over the recording phase. Until the first progress arrives the
        // text has no percentage; each value then gives a phase of its own.
        QCOMPARE(m_phasen.mid(1, 4),
            (QList {BesprechungsPhase::verarbeitet(QStringLiteral("Text wird erkannt…")),
                BesprechungsPhase::verarbeitet(QStringLiteral("Text wird erkannt… 12 %")),
                BesprechungsPhase::verarbeitet(QStringLiteral("Text wird erkannt… 57 %")),
                BesprechungsPhase::verarbeitet(QStringLiteral("Zusammenfassung und To-dos…"))}));
    }

    // Quitting mid-meeting, or while it is recognised, keeps what was recorded where the
    // user finds it.
    void beendenDesProgrammsSichertDieAufnahme_data()
    {
        QTest::addColumn<bool>("gestoppt");
        QTest::newRow("recording") << false;
        QTest::newRow("being recognised") << true;
    }
    void beendenDesProgrammsSichertDieAufnahme()
    {
        QFETCH(bool, gestoppt);
        QVERIFY(aufnehmen());
        const QString aufnahme = m_welt->recorder->letzteDatei;
        // No events are processed between this and the reset below, so the recognition is still
        // under way when the object goes.
        if (gestoppt)
            m_besprechung->beenden();
        QTest::ignoreMessage(QtInfoMsg,
            QRegularExpression(
                QStringLiteral("^Besprechung beim Beenden abgebrochen – Aufnahme gesichert: .*\\(Aufnahme\\)\\.wav$")));
        // Destroying the object stands for quitting the program: its destructor has to move the
        // recording before it returns.
        m_besprechung.reset();
        QVERIFY(!QFile::exists(aufnahme));
        QCOMPARE(QDir(ordner()).entryList({QStringLiteral("*.wav")}, QDir::Files).size(), 1);
        // The recognition that was under way ends without touching anything.
        QTest::qWait(20);
        QVERIFY(mdDateien().isEmpty());
    }

    // Where the recording is recognised, and what the consent question says about it.
    // Nothing leaves the computer unless the user allowed it and no model is here.
    void wohinDieAufnahmeGeht_data()
    {
        QTest::addColumn<bool>("erlaubt");
        QTest::addColumn<bool>("modell");
        QTest::addColumn<QString>("schluessel"); // "gesperrt": locked away; empty: none
        QTest::addColumn<bool>("spaeterAus"); // the setting is turned off during the meeting
        QTest::addColumn<QString>("gefragt");
        QTest::addColumn<QString>("erkannt");
        // The first two texts are what the question says, the next two are the recogniser calls
        // that the fake factory logs. The service call carries the vocabulary from init() as its
        // prompt.
        const QString hier = QStringLiteral("auf diesem Computer");
        const QString nurAufnahme = QStringLiteral("nur Aufnahme");
        const QString lokal = QStringLiteral("lokal(language=de)");
        const QString dienst = QStringLiteral(
            "openaiInTeilen(key=sk-1, model=gpt-4o-transcribe, language=de, prompt=Wendrath, Ostkamp)");
        // A stored key alone permits nothing: without the setting the local recogniser is used,
        // even with no model here.
        QTest::newRow("not allowed") << false << false << QStringLiteral("sk-1") << false << nurAufnahme << lokal;
        QTest::newRow("not allowed, a model is here")
            << false << true << QStringLiteral("sk-1") << false << hier << lokal;
        QTest::newRow("a model is here") << true << true << QStringLiteral("sk-1") << false << hier << lokal;
        // Allowed, but with no key the service cannot be used; the question names that as the
        // reason.
        QTest::newRow("no key") << true << false << QString() << false << QStringLiteral("nur Aufnahme, kein Key")
                                << lokal;
        QTest::newRow("allowed, no model, key")
            << true << false << QStringLiteral("sk-1") << false << QStringLiteral("OpenAI") << dienst;
        // A locked keyring cannot say whether there is a key. The question then names the service,
        // so that the user consents to the farthest place the recording may go.
        QTest::newRow("keyring locked at the question")
            << true << false << QStringLiteral("gesperrt") << false << QStringLiteral("OpenAI") << dienst;
        // The setting is read again when the meeting is stopped, so withdrawing the permission
        // still counts although the question had named the service.
        QTest::newRow("turned off meanwhile")
            << true << false << QStringLiteral("sk-1") << true << QStringLiteral("OpenAI") << lokal;
    }
    void wohinDieAufnahmeGeht()
    {
        QFETCH(bool, erlaubt);
        QFETCH(bool, modell);
        QFETCH(QString, schluessel);
        QFETCH(bool, spaeterAus);
        QFETCH(QString, gefragt);
        QFETCH(QString, erkannt);
        m_welt->settings->setBesprechungUeberOpenAI(erlaubt);
        m_welt->settings->setWhisperModel(QStringLiteral("gpt-4o-transcribe"));
        m_welt->fabrik->modell = modell;
        if (!schluessel.isEmpty())
            m_welt->geheimnisse->setItem(SchluesselbundDienst::openai, "sk-1");
        // Locked only after the key has been stored, and unlocked again below before the meeting
        // is stopped, when the key is really needed.
        m_welt->geheimnisse->setGesperrt(schluessel == QStringLiteral("gesperrt"));
        QVERIFY(aufnehmen());
        QCOMPARE(m_oberflaeche->gefragtMit, QStringList {gefragt});
        m_welt->geheimnisse->setGesperrt(false);
        if (spaeterAus)
            m_welt->settings->setBesprechungUeberOpenAI(false);
        m_besprechung->beenden();
        QVERIFY(fertigOderFehler());
        // Anchored at the start, so that only the choice of a recogniser is compared and not the
        // other calls in the log.
        QCOMPARE(m_welt->fabrik->protokoll.filter(QRegularExpression(QStringLiteral("^(lokal|openai)"))),
            QStringList {erkannt});
        QCOMPARE(m_besprechung->phase().art, Art::fertig);
    }

    // The service fails: the recording is kept and can be sent again, by the same recogniser
    // (which sends only the parts still missing) or, where there was none, by a new one.
    void erkennungWiederholen_data()
    {
        QTest::addColumn<bool>("schluesselFehlt");
        QTest::newRow("the service failed") << false;
        QTest::newRow("the key was gone") << true;
    }
    void erkennungWiederholen()
    {
        QFETCH(bool, schluesselFehlt);
        m_welt->settings->setBesprechungUeberOpenAI(true);
        m_welt->fabrik->modell = false;
        m_welt->geheimnisse->setItem(SchluesselbundDienst::openai, "sk-1");
        const QString grund = schluesselFehlt ? QStringLiteral("Kein OpenAI-Key hinterlegt")
                                              : QStringLiteral("Teil 2 von 2: OpenAI-Fehler: überlastet");
        // One result per attempt, in order: first the failure, then the text. Without a key the
        // first attempt never reaches the service, so the other row needs only the text.
        if (!schluesselFehlt)
            *m_welt->fabrik->inTeilen = {fehlschlag(grund), QStringLiteral("Erster Teil.\n\nZweiter Teil.")};
        else
            *m_welt->fabrik->inTeilen = {QStringLiteral("Erster Teil.\n\nZweiter Teil.")};
        QVERIFY(aufnehmen());
        const QString aufnahme = m_welt->recorder->letzteDatei;
        // Removed during the recording: the question was still asked with a key present, and its
        // absence shows only after the stop.
        if (schluesselFehlt)
            m_welt->geheimnisse->entfernen(SchluesselbundDienst::openai);
        QSignalSpy wiederholbar(m_besprechung.get(), &Besprechung::wiederholbarChanged);
        QTest::ignoreMessage(
            QtCriticalMsg, qPrintable(QStringLiteral("Besprechung: Erkennung fehlgeschlagen: ") + grund));
        m_besprechung->beenden();
        QVERIFY(fertigOderFehler());
        QVERIFY(m_besprechung->wiederholbar());
        // The offer to try again appears with a single signal.
        QCOMPARE(wiederholbar.size(), 1);
        const QStringList wav = QDir(ordner()).entryList({QStringLiteral("*.wav")}, QDir::Files);
        QCOMPARE(wav.size(), 1);
        const QString gesichert = QDir(ordner()).filePath(wav[0]);
        QCOMPARE(m_besprechung->phase(),
            BesprechungsPhase::fehler(
                QStringLiteral("Kein Text erkannt (%1) – Aufnahme gesichert: %2").arg(grund, gesichert)));
        QVERIFY(!QFile::exists(aufnahme));
        QVERIFY(m_ki->aufrufe.isEmpty());

        if (schluesselFehlt)
            m_welt->geheimnisse->setItem(SchluesselbundDienst::openai, "sk-1");
        // Emptied so that index 0 below is the first phase of the retry.
        m_phasen.clear();
        m_besprechung->erkennungWiederholen();
        // fertigOderFehler() is no use here: the phase is still the error of the first attempt,
        // which it could take for the end of the second.
        QVERIFY(QTest::qWaitFor([&] { return m_besprechung->phase().art == Art::fertig; }, 5000));
        QCOMPARE(m_phasen.value(0), BesprechungsPhase::verarbeitet(QStringLiteral("Text wird erkannt…")));
        QVERIFY(!m_besprechung->wiederholbar());
        // The kept recording went to the service again, and was not moved meanwhile.
        QCOMPARE(
            m_welt->fabrik->protokoll.filter(QStringLiteral("transcribe(Datei da)")).size(), schluesselFehlt ? 1 : 2);
        // Created once in both rows. After a service failure the first recogniser is used again
        // and so keeps the parts it already has; where the key was missing, the first one is
        // created by the retry.
        QCOMPARE(m_welt->fabrik->protokoll.filter(QStringLiteral("openaiInTeilen(")).size(), 1);
        QCOMPARE(std::get<0>(m_ki->aufrufe.value(0)), QStringLiteral("Erster Teil.\n\nZweiter Teil."));
        QVERIFY(lesen(m_besprechung->phase().datei).contains(QStringLiteral("Erster Teil.\n\nZweiter Teil.")));
        // The audio of a saved meeting is not kept.
        QVERIFY(!QFile::exists(gesichert));
    }

    // A new meeting drops the offer: the old recording stays where the user was shown it.
    void neueBesprechungVerwirftDieWiederholung()
    {
        m_welt->settings->setBesprechungUeberOpenAI(true);
        m_welt->fabrik->modell = false;
        m_welt->geheimnisse->setItem(SchluesselbundDienst::openai, "sk-1");
        *m_welt->fabrik->inTeilen = {fehlschlag(QStringLiteral("weg"))};
        // The offer belongs to the first meeting; it has to end as soon as the second one records,
        // while the first recording stays in the folder.
        QVERIFY(aufnehmen());
        QTest::ignoreMessage(QtCriticalMsg, "Besprechung: Erkennung fehlgeschlagen: weg");
        m_besprechung->beenden();
        QVERIFY(fertigOderFehler());
        QVERIFY(m_besprechung->wiederholbar());
        QVERIFY(aufnehmen());
        QVERIFY(!m_besprechung->wiederholbar());
        QCOMPARE(QDir(ordner()).entryList({QStringLiteral("*.wav")}, QDir::Files).size(), 1);
        // With the offer gone, this call must do nothing; otherwise the running meeting would lose
        // its phase and could no longer be stopped.
        m_besprechung->erkennungWiederholen();
        QCOMPARE(m_besprechung->phase().art, Art::laeuft);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included below it;
// without that the link fails.
QTEST_MAIN(TestBesprechung)
#include "tst_besprechung.moc"
