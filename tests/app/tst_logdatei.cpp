// The log file as the program writes it: lines from several threads at once stay whole, the
// file is the user's alone, and only the process that runs on moves a full one aside.
#include "app/LogDatei.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <sys/stat.h>

// Checks the log through its public calls alone: each test has einrichten() route Qt's messages
// into a file in a fresh temporary folder, logs through this category, then puts Qt's default
// handler back before reading the file. The handler is process-wide state shared by the tests, so
// one that left it installed would leak its messages into the next. The category name and the info
// level are part of the expected line format.
Q_LOGGING_CATEGORY(lcTest, "velodikt.test")

class TestLogDatei : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void zeilenAusVielenThreadsBleibenGanz()
    {
        QTemporaryDir ordner;
        const QString pfad = ordner.filePath(QStringLiteral("state/velodikt/velodikt.log"));
        LogDatei::einrichten(pfad);

        constexpr int threads = 4;
        constexpr int zeilen = 500;
        // Two hundred equal characters make each line long, so a write that is torn or mixed with
        // another thread's shows up as a broken run.
        const QString fuellung(200, QLatin1Char('x'));
        QList<QThread*> laeufer;
        for (int t = 0; t < threads; ++t)
            laeufer << QThread::create([t, &fuellung] {
                // noquote() is needed because QDebug would put the QString in quotes, which the
                // pattern below does not accept.
                for (int i = 0; i < zeilen; ++i)
                    qCInfo(lcTest).noquote() << QStringLiteral("faden %1 zeile %2 %3").arg(t).arg(i).arg(fuellung);
            });
        for (QThread* l : laeufer)
            l->start();
        for (QThread* l : laeufer) {
            QVERIFY(l->wait(60000));
            delete l;
        }
        // From here on nothing more goes to the file, so the count is of a finished log.
        qInstallMessageHandler(nullptr);

        QFile datei(pfad);
        QVERIFY(datei.open(QIODevice::ReadOnly));
        const QList<QByteArray> gelesen = datei.readAll().split('\n');
        // Anchored at both ends, so two lines run together fail as surely as a cut one. The single
        // digit after "faden" holds for thread numbers 0 to 3; ten threads or more would need
        // \\d+.
        const QRegularExpression form(QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} velodikt\\.test info: faden \\d zeile \\d+ x{200}$"));
        int ganz = 0;
        // The newline that ends the last line leaves an empty piece after split(), which is no log
        // line.
        for (const QByteArray& zeile : gelesen)
            if (!zeile.isEmpty()) {
                QVERIFY2(form.match(QString::fromUtf8(zeile)).hasMatch(), zeile.constData());
                ++ganz;
            }
        // 4 threads times 500 lines must give 2000; a lost line shows only here, since the pattern
        // sees just what arrived.
        QCOMPARE(ganz, threads * zeilen);
    }

    // Opening never moves the file (a second start appends beside the running instance);
    // rotating does, once it is full.
    void nurDieLaufendeRotiert()
    {
        QTemporaryDir ordner;
        const QString pfad = ordner.filePath(QStringLiteral("velodikt.log"));
        const QByteArray voll(1024 * 1024 + 10, 'v');
        QFile alt(pfad);
        QVERIFY(alt.open(QIODevice::WriteOnly));
        QCOMPARE(alt.write(voll), voll.size());
        alt.close();

        LogDatei::einrichten(pfad);
        qCInfo(lcTest) << "zweiter Start";
        QVERIFY(!QFile::exists(pfad + QStringLiteral(".1")));
        QVERIFY(QFileInfo(pfad).size() > voll.size());

        LogDatei::rotieren();
        qCInfo(lcTest) << "danach";
        qInstallMessageHandler(nullptr);
        QFile eins(pfad + QStringLiteral(".1"));
        QVERIFY(eins.open(QIODevice::ReadOnly));
        const QByteArray vorher = eins.readAll();
        QVERIFY(vorher.startsWith(voll));
        QVERIFY(vorher.contains("zweiter Start"));
        QFile neu(pfad);
        QVERIFY(neu.open(QIODevice::ReadOnly));
        const QByteArray jetzt = neu.readAll();
        QVERIFY(jetzt.contains("velodikt.test info: danach"));
        QVERIFY(!jetzt.contains("zweiter Start"));
    }

    // Created for the user alone whatever the umask; a link at the path is not followed.
    void privat()
    {
        QTemporaryDir ordner;
        const QString pfad = ordner.filePath(QStringLiteral("state/velodikt/velodikt.log"));
        // Under 022 a plain create would give 0644 for files and 0755 for folders, so private
        // modes cannot come from the umask. It applies to the whole process and is put back at
        // once.
        const mode_t vorher = ::umask(022);
        LogDatei::einrichten(pfad);
        ::umask(vorher);
        qCInfo(lcTest) << "privat";
        qInstallMessageHandler(nullptr);
        // Qt's flags use one hex digit per class, and 0x0077 covers group and others: a 0644 file
        // would leave 0x0044 here.
        QCOMPARE(QFileInfo(pfad).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QFileInfo(QFileInfo(pfad).absolutePath()).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(
            QFileInfo(ordner.filePath(QStringLiteral("state"))).permissions() & 0x0077, QFileDevice::Permissions());

        const QString anderes = ordner.filePath(QStringLiteral("dokument.txt"));
        QFile d(anderes);
        QVERIFY(d.open(QIODevice::WriteOnly));
        d.write("Brief\n");
        d.close();
        const QString link = ordner.filePath(QStringLiteral("link.log"));
        QVERIFY(QFile::link(anderes, link));
        LogDatei::einrichten(link);
        qCInfo(lcTest) << "nicht hinein";
        qInstallMessageHandler(nullptr);
        QVERIFY(d.open(QIODevice::ReadOnly));
        QCOMPARE(d.readAll(), QByteArray("Brief\n"));
    }
};

QTEST_GUILESS_MAIN(TestLogDatei)
#include "tst_logdatei.moc"
