// The program quits while a long meeting is being recognised on this computer (real
// PocketSphinx): the recognition is given up and its thread has ended before the meeting is
// gone, nothing calls back later, and the recording is kept. Run under the sanitizers too.
#include "BesprechungsFakes.h"
#include "EngineFakes.h"
#include "NurErkennung.h"
#include "core/AppSettings.h"
#include "meeting/Besprechung.h"
#include "platform/linux/PocketSphinxModelle.h"
#include "recognition/GeraeteErkennung.h"
#include "recognition/LokalTranscriber.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The threads of this process by name.
QStringList faeden()
{
    QStringList namen;
    for (const QString& id : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(id));
        if (comm.open(QIODevice::ReadOnly))
            namen << QString::fromUtf8(comm.readAll()).trimmed();
    }
    return namen;
}

} // namespace

class TestBesprechungsEnde : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void beendenWaehrendDerErkennung()
    {
        QTemporaryDir ablage;
        EngineMitFakes welt;
        welt.settings->setLanguage(QStringLiteral("en"));
        GeraeteErkennung erkennung {std::make_shared<PocketSphinxModelle>()};
        // The recogniser alone is real; the rest of a dictation's clients are not asked for.
        NurErkennung fabrik(
            [&erkennung](const QString& language) { return std::make_unique<LokalTranscriber>(erkennung, language); });
        FakeOberflaeche oberflaeche;
        FakeKi ki;
        const QString aufnahmen = ablage.filePath(QStringLiteral("aufnahmen"));
        auto besprechung = std::make_unique<Besprechung>(
            *welt.recorder, fabrik, *welt.settings, *welt.schluesselbund,
            [&ki](QString text, Mode mode, QString prompt) { return ki.umschreiben(text, mode, prompt); }, oberflaeche,
            BesprechungsAblage {ablage.filePath(QStringLiteral("besprechungen")), {aufnahmen}});

        besprechung->startenMitRueckfrage();
        QTRY_COMPARE(besprechung->phase().art, BesprechungsPhase::Art::laeuft);
        // Three minutes of speech in place of what the microphone heard.
        const QString aufnahme = welt.recorder->letzteDatei;
        QCOMPARE(
            QProcess::execute(QStringLiteral("sox"),
                {QStringLiteral("/usr/share/pocketsphinx/test/data/cards/005.wav"), aufnahme, QStringLiteral("pad"),
                    QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("repeat"), QStringLiteral("40")}),
            0);

        besprechung->beenden();
        // Under way: the recogniser has reported how far it got.
        QTRY_VERIFY_WITH_TIMEOUT(besprechung->phase().text.endsWith(QLatin1Char('%')), 60000);
        QVERIFY(faeden().contains(QStringLiteral("velodikt-datei")));

        besprechung.reset();
        // Its work is done when the meeting is gone; the thread itself may take a moment to
        // leave the system's list (recognising the rest would take half a minute).
        QTRY_VERIFY2_WITH_TIMEOUT(
            !faeden().contains(QStringLiteral("velodikt-datei")), qPrintable(faeden().join(QLatin1Char(' '))), 5000);
        // Nothing was summarised, and the recording is kept for the user.
        QVERIFY(ki.aufrufe.isEmpty());
        const QStringList gesichert = QDir(aufnahmen).entryList({QStringLiteral("*.wav")}, QDir::Files);
        QCOMPARE(gesichert.size(), 1);
        QVERIFY(!QFile::exists(aufnahme));
        // Whatever the recogniser had posted finds no meeting to change.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
};

QTEST_GUILESS_MAIN(TestBesprechungsEnde)
#include "tst_besprechungsende.moc"
