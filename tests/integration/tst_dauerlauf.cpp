// A working day in a row: a hundred dictations end to end (key held with XTest, the fake
// microphone, a stand-in transcription service, real paste into a window). The program's
// memory and open files are read before and after; a leak of either shows here, and under
// the sanitizer build every leak report fails the run.
#include "TestFenster.h"
#include "TestHttpServer.h"
#include "VelodiktProzess.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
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

struct Messung {
    qint64 rssKb = -1;
    int dateien = -1;
};

Messung messen(qint64 pid)
{
    Messung m;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& zeile : status.readAll().split('\n'))
            if (zeile.startsWith("VmRSS:"))
                m.rssKb = zeile.mid(6).trimmed().split(' ').value(0).toLongLong();
    m.dateien = int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::System).size());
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
        const Messung nachher = messen(pid);
        qInfo().noquote() << QStringLiteral("Nach %1 Diktaten: RSS %2 → %3 KB (%4 KB), offene Dateien %5 → %6")
                                 .arg(diktate)
                                 .arg(vorher.rssKb)
                                 .arg(nachher.rssKb)
                                 .arg(nachher.rssKb - vorher.rssKb)
                                 .arg(vorher.dateien)
                                 .arg(nachher.dateien);
        QCOMPARE(nachher.dateien, vorher.dateien);
        // Under AddressSanitizer freed memory is held back on purpose; its leak check speaks there.
        if (!mitAsan)
            QVERIFY2(nachher.rssKb - vorher.rssKb <= 2048, qPrintable(QString::number(nachher.rssKb - vorher.rssKb)));
        // Each dictation went to the service once.
        QCOMPARE(m_dienst.anfragen().size(), warmlauf + diktate);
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
