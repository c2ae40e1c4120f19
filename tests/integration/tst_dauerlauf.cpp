// A working day in a row: a hundred dictations end to end (key held with XTest, the fake
// microphone, a stand-in transcription service, real paste into a window). The program's
// memory and open files are read before and after; a leak of either shows here, and under
// the sanitizer build every leak report fails the run.
#include "TestFenster.h"
#include "TestHttpServer.h"
#include "VelodiktProzess.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTest>
#include <QThread>
#include <unistd.h>
// Xlib last: its macros clash with Qt names.
#include "XTestEingabe.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool mitAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool mitAsan = true;
#else
constexpr bool mitAsan = false;
#endif
#else
constexpr bool mitAsan = false;
#endif

constexpr int warmlauf = 5;
constexpr int diktate = 100;

// The program's memory, open files and threads. Each Qt thread has an event file of its own,
// and a thread pool keeps up to a thread per core for 30 s after its last job: those come
// and go with the machine's cores and are counted apart.
struct Messung {
    qint64 rssKb = -1;
    QMap<QString, int> dateien; // by kind (pipe, socket, …), without the threads' event files
    QMap<QString, int> faeden; // by name, without the pools' threads
    int gepoolt = 0;
};

QString beschreiben(const QMap<QString, int>& anzahl)
{
    QStringList teile;
    for (auto it = anzahl.cbegin(); it != anzahl.cend(); ++it)
        teile << QStringLiteral("%1×%2").arg(it.value()).arg(it.key());
    return teile.join(QLatin1Char(' '));
}

Messung messen(qint64 pid)
{
    Messung m;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& zeile : status.readAll().split('\n'))
            if (zeile.startsWith("VmRSS:"))
                m.rssKb = zeile.mid(6).trimmed().split(' ').value(0).toLongLong();
    const QDir fd(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& nummer : fd.entryList(QDir::NoDotAndDotDot | QDir::System)) {
        // "socket:[123]", "anon_inode:[eventfd]", "/dev/null": the kind, without the number.
        char puffer[256];
        const ssize_t laenge
            = ::readlink(QFile::encodeName(fd.filePath(nummer)).constData(), puffer, sizeof(puffer) - 1);
        const QString ziel = QString::fromUtf8(puffer, laenge > 0 ? laenge : 0);
        const QString art
            = ziel.contains(QStringLiteral("[eventfd]")) ? QString() : ziel.section(QLatin1Char('['), 0, 0);
        if (!art.isEmpty())
            ++m.dateien[art];
    }
    const QDir faeden(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& nummer : faeden.entryList(QDir::NoDotAndDotDot | QDir::Dirs)) {
        QFile name(faeden.filePath(nummer) + QStringLiteral("/comm"));
        if (!name.open(QIODevice::ReadOnly))
            continue;
        const QString faden = QString::fromUtf8(name.readAll()).trimmed();
        if (faden == QStringLiteral("Thread (pooled)"))
            ++m.gepoolt;
        else
            ++m.faeden[faden];
    }
    return m;
}

} // namespace

class TestDauerlauf : public QObject {
    Q_OBJECT

    TestHttpServer m_dienst;
    std::unique_ptr<VelodiktProzess> m_velodikt;
    std::unique_ptr<Fenster> m_fenster;

    // One dictation: the key held a moment, the words of the service in the window.
    bool diktieren(int nummer)
    {
        const QString wort = QStringLiteral("diktat%1ende").arg(nummer);
        m_dienst.antworte(200, QJsonDocument(QJsonObject {{QStringLiteral("text"), wort}}).toJson());
        XTestEingabe::taste(XK_Alt_R, true);
        if (!m_velodikt->warten(QStringLiteral("Recording started"), nummer + 1, 20000))
            return false;
        // A user speaks for a moment.
        QTest::qWait(250);
        XTestEingabe::taste(XK_Alt_R, false);
        return QTest::qWaitFor([&] { return m_fenster->alles().contains(wort); }, 20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("VELODIKT_TEST_SERVICES") && !qEnvironmentVariableIsEmpty("DISPLAY"),
            "über scripts/start-test-services starten");
        // A transcription service of the user's own: no key, no language model afterwards.
        QJsonObject einstellungen {{QStringLiteral("sttEngine"), QStringLiteral("openai")},
            {QStringLiteral("openaiEndpoint"), m_dienst.basis().toString()},
            {QStringLiteral("language"), QStringLiteral("de")}, {QStringLiteral("autoPaste"), true}};
        m_velodikt = std::make_unique<VelodiktProzess>(QJsonDocument(einstellungen).toJson());
        m_fenster = std::make_unique<Fenster>(QStringLiteral("velodikt-testfenster"));
        QVERIFY(QTest::qWaitFor([&] { return m_fenster->hat(QStringLiteral("bereit")); }, 10000));
        m_velodikt->starten();
        QVERIFY(m_velodikt->warten(QStringLiteral("Velodikt bereit")));
    }

    void hundertDiktate()
    {
        const qint64 pid = m_velodikt->prozess().processId();
        for (int i = 0; i < warmlauf; ++i)
            QVERIFY2(diktieren(i), qPrintable(m_fenster->alles() + m_velodikt->log()));
        const Messung vorher = messen(pid);
        for (int i = warmlauf; i < warmlauf + diktate; ++i) {
            QVERIFY2(diktieren(i), qPrintable(QStringLiteral("Diktat %1\n").arg(i) + m_velodikt->log().right(3000)));
            if (i % 20 == 0)
                QVERIFY(m_fenster->befehl(QStringLiteral("leeren")));
        }
        // The pools' threads wind down to as many as before (or fewer), taking their stacks.
        Messung nachher = messen(pid);
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         nachher = messen(pid);
                         return nachher.gepoolt <= vorher.gepoolt;
                     },
                     60000),
            "Fäden aus Pools enden nicht");
        qInfo().noquote() << QStringLiteral("Nach %1 Diktaten: RSS %2 → %3 KB (%4 KB), offene Dateien %5 → %6, "
                                            "Fäden %7 → %8, aus Pools %9 → %10")
                                 .arg(diktate)
                                 .arg(vorher.rssKb)
                                 .arg(nachher.rssKb)
                                 .arg(nachher.rssKb - vorher.rssKb)
                                 .arg(beschreiben(vorher.dateien), beschreiben(nachher.dateien))
                                 .arg(beschreiben(vorher.faeden), beschreiben(nachher.faeden))
                                 .arg(vorher.gepoolt)
                                 .arg(nachher.gepoolt);
        QCOMPARE(nachher.dateien, vorher.dateien);
        QCOMPARE(nachher.faeden, vorher.faeden);
        QVERIFY(nachher.gepoolt <= QThread::idealThreadCount() * 2);
        // Under AddressSanitizer freed memory is held back on purpose; its leak check speaks there.
        if (!mitAsan)
            QVERIFY2(nachher.rssKb - vorher.rssKb <= 2048, qPrintable(QString::number(nachher.rssKb - vorher.rssKb)));
        // Each dictation went to the service once.
        QCOMPARE(m_dienst.anfragen().size(), warmlauf + diktate);
    }

    // The settings file overwritten with binary garbage while the program runs: it keeps
    // running on its defaults, the garbage is kept beside the file, and once the settings
    // are good again dictation is as before.
    void muellAlsEinstellungen()
    {
        const QString pfad = m_velodikt->datei(QStringLiteral("config/velodikt/defaults.json"));
        QFile datei(pfad);
        QVERIFY(datei.open(QIODevice::ReadOnly));
        const QByteArray gut = datei.readAll();
        datei.close();
        QByteArray muell(4096, '\0');
        for (qsizetype i = 0; i < muell.size(); ++i)
            muell[i] = char((i * 7919 + 13) % 251);
        QVERIFY(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
        datei.write(muell);
        datei.close();
        QVERIFY(m_velodikt->warten(QStringLiteral("ist ungültig"), 1, 20000));
        const QStringList beiseite
            = QDir(QFileInfo(pfad).absolutePath()).entryList({QStringLiteral("defaults.json.broken-*")}, QDir::Files);
        QCOMPARE(beiseite.size(), 1);
        QFile aufbewahrt(QFileInfo(pfad).absolutePath() + QLatin1Char('/') + beiseite.first());
        QVERIFY(aufbewahrt.open(QIODevice::ReadOnly));
        QCOMPARE(aufbewahrt.readAll(), muell);

        // Still answering the key.
        const qsizetype aufnahmen = m_velodikt->log().count(QStringLiteral("Recording started"));
        XTestEingabe::taste(XK_Alt_R, true);
        QVERIFY(m_velodikt->warten(QStringLiteral("Recording started"), aufnahmen + 1, 20000));
        XTestEingabe::taste(XK_Alt_R, false);
        QVERIFY(m_velodikt->warten(QStringLiteral("Recording stopped"), aufnahmen + 1, 20000));
        QCOMPARE(m_velodikt->prozess().state(), QProcess::Running);

        // The user puts the settings back.
        QVERIFY(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
        datei.write(gut);
        datei.close();
        // Read once for the defaults after the garbage, once for the settings put back.
        QVERIFY(m_velodikt->warten(QStringLiteral("Einstellungen neu gelesen"), 2, 20000));
        const int nummer = int(m_velodikt->log().count(QStringLiteral("Recording started")));
        QVERIFY2(diktieren(nummer), qPrintable(m_velodikt->log().right(3000)));
    }

    void cleanupTestCase()
    {
        // A clean exit, so the leak check of a sanitizer build runs.
        m_velodikt->prozess().terminate();
        QVERIFY(m_velodikt->prozess().waitForFinished(20000));
        QCOMPARE(m_velodikt->prozess().exitStatus(), QProcess::NormalExit);
    }
};

QTEST_MAIN(TestDauerlauf)
#include "tst_dauerlauf.moc"
