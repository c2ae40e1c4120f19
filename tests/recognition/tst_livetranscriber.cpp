/*
 * Runs LiveTranscriber against a scripted fake recogniser: audio goes in block by block through
 * append(), and finish() or cancel() ends the session. A worker thread converts the blocks, feeds
 * them to the fake and reports the running texts, so the tests read the fake's log and its sample
 * count only once the session has finished or by polling. Letting go of a session does not stop
 * its worker at once. The fake is therefore created before the session, and a test that ends a
 * session without finish() waits for "cancel" in the log before the fake goes away.
 */
#include "platform/fake/FakeSpracherkennung.h"
#include "recognition/LiveTranscriber.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <future>
#include <mutex>

namespace {

// The default is 4096 frames of 48 kHz stereo. The fake's converter yields one sample per frame
// whatever the rate, so such a block later counts as 4096 fed samples.
AudioBufferKopie buffer(AudioFormat format = {48000, 2}, qsizetype frames = 4096)
{
    // Samples are counted over all channels: 4096 stereo frames make 8192 floats.
    return {format, std::vector<float>(size_t(frames * format.channels), 0.1f)};
}

// Collects the running texts, which arrive on the worker thread.
struct Laufend {
    // Guards texte, which the worker appends to while the test thread may read it.
    std::mutex mutex;
    QStringList texte;
    std::function<void(QString)> rueckruf()
    {
        // The callback holds a bare pointer to this object, so a Laufend has to be declared before
        // the session that uses it.
        return [this](QString t) {
            std::lock_guard sperre(mutex);
            texte << t;
        };
    }
    QStringList liste()
    {
        // The copy is made while the lock is held, so the caller can compare it without racing the
        // worker.
        std::lock_guard sperre(mutex);
        return texte;
    }
};

// Waits for finish() as a coroutine, so that the caller can set its own time limit. Its parameters
// are references and have to stay alive until it is done; the text itself is of no interest here.
QCoro::Task<> abschliessen(LiveTranscriber& live, bool& fertig, QEventLoop& schleife)
{
    (void)co_await live.finish();
    // Set before quit(), because a quit() on a loop that is not running yet has no effect; the
    // flag tells the caller not to start the loop at all.
    fertig = true;
    schleife.quit();
}

} // namespace

class TestLiveTranscriber : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A final text is kept and a volatile one only stands behind it until the next result replaces
    // it: "ten of clubs " plus "four" shows "ten of clubs four", then the final "four queen "
    // takes the place of "four".
    void texteZusammensetzen()
    {
        FakeSpracherkennung erkennung;
        // One result per fed block: three blocks use up these three.
        erkennung.proFuetterung = {
            {QStringLiteral("ten"), false}, {QStringLiteral("ten of clubs "), true}, {QStringLiteral("four"), false}};
        // These arrive after the last block. The closing "of" stays volatile and still belongs to
        // the finished text.
        erkennung.amEnde = {{QStringLiteral("four queen "), true}, {QStringLiteral("of"), false}};
        Laufend laufend;
        LiveTranscriber live(erkennung, QStringLiteral("en"), QStringLiteral("Zarge"), laufend.rueckruf());
        for (int i = 0; i < 3; ++i)
            live.append(buffer());
        const auto e = QCoro::waitFor(live.finish());
        QCOMPARE(e.value(), QStringLiteral("ten of clubs four queen of"));
        QCOMPARE(laufend.liste(),
            QStringList({QStringLiteral("ten"), QStringLiteral("ten of clubs "), QStringLiteral("ten of clubs four"),
                QStringLiteral("ten of clubs four queen "), QStringLiteral("ten of clubs four queen of")}));
        QCOMPARE(erkennung.gefuettertProben(), 3 * 4096);
        QVERIFY(erkennung.protokoll().contains(QStringLiteral("finalize")));
    }

    // With no audio at all the recogniser is cancelled instead of finalized, and the outcome is an
    // empty text, not an error.
    void ohneAudioLeer()
    {
        FakeSpracherkennung erkennung;
        LiveTranscriber live(erkennung, QStringLiteral("en"), QString(), {});
        QCOMPARE(QCoro::waitFor(live.finish()).value(), QString());
        const QStringList p = erkennung.protokoll();
        QVERIFY(p.contains(QStringLiteral("cancel")));
        QVERIFY(!p.contains(QStringLiteral("finalize")));
    }

    void sprache_data()
    {
        // The column ergebnis holds the text or the error's description. Without audio the text is
        // empty, so an empty entry means the language was accepted.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("ergebnis");
        QTest::newRow("en is en-US") << QStringLiteral("en") << QString();
        // The message names the code as it was passed in, "de", not the locale made from it.
        QTest::newRow("de without a model")
            << QStringLiteral("de")
            << QStringLiteral("Velo Live: Sprache „de“ wird von der Erkennung auf diesem Computer nicht unterstützt.");
        QTest::newRow("other code unchanged")
            << QStringLiteral("fr-CA")
            << QStringLiteral(
                   "Velo Live: Sprache „fr-CA“ wird von der Erkennung auf diesem Computer nicht unterstützt.");
    }
    void sprache()
    {
        QFETCH(QString, language);
        QFETCH(QString, ergebnis);
        FakeSpracherkennung erkennung;
        LiveTranscriber live(erkennung, language, QString(), {});
        const auto e = QCoro::waitFor(live.finish());
        QCOMPARE(e ? *e : e.error().errorDescription(), ergebnis);
    }

    void kontext_data()
    {
        // The vocabulary is cut at commas and each piece is trimmed. Pieces that are blank after
        // that are dropped, and when none are left no context is set.
        QTest::addColumn<QString>("vocabulary");
        QTest::addColumn<QStringList>("protokoll");
        QTest::newRow("words trimmed, order kept")
            << QStringLiteral(" Zarge,\nLaibung , ,Multifunktionsband\t")
            << QStringList {QStringLiteral("kontext(Zarge|Laibung|Multifunktionsband)")};
        QTest::newRow("only blanks and commas: no context") << QStringLiteral(" , ,\n,") << QStringList {};
    }
    void kontext()
    {
        QFETCH(QString, vocabulary);
        QFETCH(QStringList, protokoll);
        FakeSpracherkennung erkennung;
        LiveTranscriber live(erkennung, QStringLiteral("en"), vocabulary, {});
        QCoro::waitFor(live.finish());
        // Filtering keeps the other log entries out of the comparison; an empty list means that no
        // context was logged.
        QCOMPARE(erkennung.protokoll().filter(QStringLiteral("kontext(")), protokoll);
    }

    void fehlerDesErkenners_data()
    {
        QTest::addColumn<int>("fall");
        QTest::addColumn<QString>("beschreibung");
        QTest::newRow("no audio format") << 0 << QStringLiteral("Velo Live: kein kompatibles Audioformat gefunden.");
        QTest::newRow("context refused") << 1 << QStringLiteral("Kontext abgelehnt");
    }
    // A failure to set up the recogniser comes out of finish(); append() before it reports
    // nothing.
    void fehlerDesErkenners()
    {
        QFETCH(int, fall);
        QFETCH(QString, beschreibung);
        FakeSpracherkennung erkennung;
        if (fall == 0)
            erkennung.streamFormat.reset();
        else
            erkennung.kontextFehler = Fehler(QStringLiteral("Kontext abgelehnt"));
        // The vocabulary must not be empty: without words no context is set, and there would be
        // nothing to refuse in case 1.
        LiveTranscriber live(erkennung, QStringLiteral("en"), QStringLiteral("Zarge"), {});
        live.append(buffer());
        QCOMPARE(QCoro::waitFor(live.finish()).error().errorDescription(), beschreibung);
    }

    // A converter is kept as long as the incoming format stays the same. Four blocks in two
    // formats need two converters, and the blocks on both sides of the change are all fed: 8192 +
    // 2000 samples.
    void formatWechselNeuerKonverter()
    {
        FakeSpracherkennung erkennung;
        LiveTranscriber live(erkennung, QStringLiteral("en"), QString(), {});
        live.append(buffer({48000, 2}));
        live.append(buffer({48000, 2}));
        live.append(buffer({44100, 1}, 1000));
        live.append(buffer({44100, 1}, 1000));
        QVERIFY(QCoro::waitFor(live.finish()));
        QCOMPARE(erkennung.protokoll().filter(QStringLiteral("konverter(")),
            QStringList(
                {QStringLiteral("konverter(48000/2 -> 16000/1)"), QStringLiteral("konverter(44100/1 -> 16000/1)")}));
        QCOMPARE(erkennung.gefuettertProben(), 2 * 4096 + 2 * 1000);
    }

    // A block that cannot be converted is logged and left out, and the session goes on: of 500 and
    // 100 frames only the 100 arrive.
    void konvertierFehlerWirdUebersprungen()
    {
        FakeSpracherkennung erkennung;
        erkennung.konvertierFehlerBeiFormat = QStringLiteral("8000/1");
        LiveTranscriber live(erkennung, QStringLiteral("en"), QString(), {});
        // Announced before append(), since the worker may log the message at any time after it.
        // The test also fails if the message does not come.
        QTest::ignoreMessage(QtCriticalMsg, "Live convert: Formatfehler");
        live.append(buffer({8000, 1}, 500));
        live.append(buffer({48000, 2}, 100));
        QVERIFY(QCoro::waitFor(live.finish()));
        QCOMPARE(erkennung.gefuettertProben(), 100);
    }

    // A recogniser that falls behind (here: still loading) gets at most the queue's limit,
    // as 16 kHz mono; what comes later is left out and said so, never held in memory.
    void warteschlangeBegrenzt()
    {
        FakeSpracherkennung erkennung;
        std::promise<void> laden;
        // The hook keeps the worker in loading, so nothing leaves the queue meanwhile. The future
        // is shared because a std::function needs a lambda that can be copied.
        erkennung.beimLaden = [geladen = laden.get_future().share()] { geladen.wait(); };
        // The last argument limits the queue to one second, 16,000 samples at 16 kHz mono. Three
        // blocks make 12,288 and fit; a fourth would make 16,384.
        LiveTranscriber live(erkennung, QStringLiteral("en"), QString(), {}, 1);
        for (int i = 0; i < 3; ++i)
            live.append(buffer({16000, 1}, 4096));
        QVERIFY(live.vollstaendig());
        QTest::ignoreMessage(QtWarningMsg, "Live-Erkennung kommt nicht nach – der Rest wird aus der Aufnahme erkannt");
        live.append(buffer({16000, 1}, 4096));
        // Ten samples would still fit after the first three blocks, but once something has been
        // left out nothing more is taken, so the text has no gap in the middle. The warning is
        // expected once for both blocks.
        live.append(buffer({16000, 1}, 10));
        QVERIFY(!live.vollstaendig());
        // Has to come before finish(), which would otherwise wait for a worker that is still held
        // in loading.
        laden.set_value();
        QVERIFY(QCoro::waitFor(live.finish()));
        QCOMPARE(erkennung.gefuettertProben(), 3 * 4096);
        QVERIFY(!live.vollstaendig());
    }

    // A recogniser that keeps up empties the queue as it goes: a session far longer than the
    // queue's limit stays complete.
    void schrittHaltenBleibtVollstaendig()
    {
        FakeSpracherkennung erkennung;
        LiveTranscriber live(erkennung, QStringLiteral("en"), QString(), {}, 1);
        const qsizetype block = 4096;
        for (int i = 1; i <= 20; ++i) { // five seconds at 16 kHz
            live.append(buffer({16000, 1}, block));
            // Waiting for each block to be fed keeps at most one block of 4096 samples in the
            // queue, although 81,920 go through in total.
            QTRY_COMPARE(erkennung.gefuettertProben(), i * block);
        }
        QVERIFY(live.vollstaendig());
        QVERIFY(QCoro::waitFor(live.finish()));
        QVERIFY(live.vollstaendig());
    }

    // After cancel() the recogniser is cancelled and not finalized, even though audio was already
    // queued.
    void abbrechen()
    {
        FakeSpracherkennung erkennung;
        {
            LiveTranscriber live(erkennung, QStringLiteral("en"), QString(), {});
            live.append(buffer());
            live.cancel();
            live.append(buffer()); // after the end: ignored
        } // the worker winds down on its own
        // The session object is gone by now, so the log is the one sign that the worker has got to
        // its end. The check for "finalize" means something only after that.
        QTRY_VERIFY(erkennung.protokoll().contains(QStringLiteral("cancel")));
        QVERIFY(!erkennung.protokoll().contains(QStringLiteral("finalize")));
    }

    // The worker ends at any moment around the wait for it, also just after the check whether
    // it is still running: every session finishes.
    void endeDesArbeitersUmDasWartenHerum()
    {
        FakeSpracherkennung erkennung;
        // The critical moment is very short, so many small sessions are run to hit it.
        for (int i = 0; i < 10000; ++i) {
            LiveTranscriber live(erkennung, QStringLiteral("en"), QString(), {});
            live.append(buffer({16000, 1}, 16));
            bool fertig = false;
            QEventLoop schleife;
            // The loop is the timer's context object: when a round ends early and the loop is
            // destroyed, its timer no longer fires.
            QTimer::singleShot(20000, &schleife, &QEventLoop::quit);
            const QCoro::Task<> warten = abschliessen(live, fertig, schleife);
            // The coroutine starts running when it is called and may be done already. Entering the
            // loop then would wait out the full 20 seconds.
            if (!fertig)
                schleife.exec();
            QVERIFY2(fertig, qPrintable(QStringLiteral("Sitzung %1 wartet noch nach 20 s").arg(i)));
        }
    }

    // Letting go of a session never waits for its worker (the GUI thread would freeze while
    // a model loads): the worker is told to stop and ends on its own.
    void abbauWartetNicht()
    {
        FakeSpracherkennung erkennung;
        std::promise<void> weiter;
        const std::shared_future<void> freigabe = weiter.get_future().share();
        std::atomic<bool> laedt = false;
        erkennung.beimLaden = [&] {
            laedt = true;
            freigabe.wait();
        };
        auto live = std::make_unique<LiveTranscriber>(erkennung, QStringLiteral("en"), QString(), nullptr);
        // Makes sure that the worker is inside the loading hook before the session is dropped;
        // otherwise it might be stopped before it loads at all.
        QTRY_VERIFY(laedt.load());
        // If this waited for the worker, the test would hang here, because loading is released
        // only on the next line.
        live.reset();
        weiter.set_value();
        // The fake must outlive the worker: wait for it to wind down.
        QTRY_VERIFY(erkennung.protokoll().contains(QStringLiteral("cancel")));
    }
};

QTEST_GUILESS_MAIN(TestLiveTranscriber)
#include "tst_livetranscriber.moc"
