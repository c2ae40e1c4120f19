// Starts the real velodikt binary the way a user would.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

// Permission bits of the path itself: lstat() does not follow a link, and the mask drops the file
// type, so 0100644 becomes 0644. On failure it returns mode_t(-1), which no masked value can
// equal, so a missing file fails the comparison.
mode_t rechte(const QString& pfad)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(pfad).constData(), &info) == 0 ? (info.st_mode & 07777) : mode_t(-1);
}

// Creates a file holding two bytes and gives it exactly this mode. The chmod() is needed because
// the mode of a new file depends on the umask of whoever runs the test.
bool anlegen(const QString& pfad, mode_t modus)
{
    QFile f(pfad);
    return f.open(QIODevice::WriteOnly) && f.write("{}") == 2
        && ::chmod(QFile::encodeName(pfad).constData(), modus) == 0;
}

} // namespace

// Each test builds an environment from umgebung(), starts the binary as a child process and judges
// it from outside: by exit code, output, and the files and modes it leaves behind. m_home lives as
// long as the test object and is shared by the tests, except that alteDateienWerdenPrivat() uses a
// home of its own.
class TestStart : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;

    // Starts from the caller's environment and redirects home, settings, state and runtime folders
    // into m_home. The display variables and QT_QPA_PLATFORM are removed, as an inherited value
    // would let the start without a display succeed or fail differently. Tests that need a running
    // program insert "offscreen" again.
    QProcessEnvironment umgebung() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_home.path() + QStringLiteral("/state"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return env;
    }

private Q_SLOTS:
    // A row gives the arguments, the exit code and a piece of text that must appear in the output.
    // An unknown option of the program itself ends with 2, bad arguments to ptt with 64, and a
    // valid ptt command without a running instance with 1.
    void argumente_data()
    {
        QTest::addColumn<QStringList>("argumente");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("ausgabe");
        QTest::newRow("help") << QStringList {QStringLiteral("--help")} << 0 << QStringLiteral("Aufruf: velodikt");
        // Only the start of the version is compared, so 0.x releases pass without a change here.
        QTest::newRow("version") << QStringList {QStringLiteral("--version")} << 0 << QStringLiteral("velodikt 0.");
        QTest::newRow("unknown") << QStringList {QStringLiteral("--lauter")} << 2
                                 << QStringLiteral("unbekanntes Argument „--lauter“");
        QTest::newRow("ptt, none running") << QStringList {QStringLiteral("ptt"), QStringLiteral("toggle")} << 1
                                           << QStringLiteral("Velodikt läuft nicht.");
        QTest::newRow("ptt, unknown command") << QStringList {QStringLiteral("ptt"), QStringLiteral("los")} << 64
                                              << QStringLiteral("ptt braucht start, stop, toggle oder cancel");
        QTest::newRow("ptt, unknown mode") << QStringList {QStringLiteral("ptt"), QStringLiteral("start"),
            QStringLiteral("--mode"), QStringLiteral("laut")}
                                           << 64 << QStringLiteral("unbekannter Modus „laut“");
        QTest::newRow("no display") << QStringList {} << 1
                                    << QStringLiteral("Velodikt braucht eine grafische Sitzung (X11 oder Wayland). Die "
                                                      "Umgebungsvariable DISPLAY ist nicht "
                                                      "gesetzt.");
    }
    void argumente()
    {
        QFETCH(QStringList, argumente);
        QFETCH(int, status);
        QFETCH(QString, ausgabe);
        QProcess velodikt;
        velodikt.setProcessEnvironment(umgebung());
        velodikt.start(QStringLiteral(VELODIKT_BINARY), argumente);
        // Also false when the binary could not be started or still runs after ten seconds.
        QVERIFY(velodikt.waitForFinished(10000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(velodikt.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velodikt.exitCode(), status);
        // Both channels are joined, so a row does not say whether its text goes to standard output
        // or standard error.
        const QString alles = QString::fromUtf8(velodikt.readAllStandardOutput() + velodikt.readAllStandardError());
        QVERIFY2(alles.contains(ausgabe), qPrintable(alles));
    }

    // A Wayland session whose compositor does not answer gets the same clear message.
    void waylandOhneCompositor()
    {
        QProcess velodikt;
        QProcessEnvironment env = umgebung();
        // An absolute path is taken as the socket itself, and nothing exists there, so the
        // connection fails at once. The same path must come back in the message.
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_home.path() + QStringLiteral("/kein-compositor"));
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        velodikt.setProcessEnvironment(env);
        velodikt.start(QStringLiteral(VELODIKT_BINARY), QStringList());
        QVERIFY(velodikt.waitForFinished(10000));
        QCOMPARE(velodikt.exitCode(), 1);
        const QString alles = QString::fromUtf8(velodikt.readAllStandardError());
        QVERIFY2(alles.contains(QStringLiteral("Velodikt braucht eine grafische Sitzung (X11 oder Wayland). Der "
                                               "Wayland-Compositor „%1/kein-compositor“ antwortet nicht.")
                                    .arg(m_home.path())),
            qPrintable(alles));
    }

    // Folders and files earlier versions left readable by everyone are the user's alone after
    // the start; links, special files and sub-folders are left as they are, and nothing hangs
    // on a FIFO.
    void alteDateienWerdenPrivat()
    {
        // A separate home, because laeuftUndSchreibtLog() expects no defaults.json in m_home and
        // this test creates one.
        QTemporaryDir heim;
        const QString config = heim.filePath(QStringLiteral("config/velodikt"));
        const QString state = heim.filePath(QStringLiteral("state/velodikt"));
        const QString aufnahmen = heim.filePath(QStringLiteral(".cache/velodikt/aufnahmen"));
        const QString vorher = heim.filePath(QStringLiteral(".local/share/velodikt/wortliste-vorher"));
        for (const QString& ordner :
            QStringList {config, state, aufnahmen, vorher, config + QStringLiteral("/unter")}) {
            QVERIFY(QDir().mkpath(ordner));
            // mkpath() is subject to the umask; chmod() makes the starting mode certain.
            QVERIFY(::chmod(QFile::encodeName(ordner).constData(), 0755) == 0);
        }
        // mkpath() made this parent along the way, so the loop did not set its mode.
        QVERIFY(::chmod(QFile::encodeName(heim.filePath(QStringLiteral(".cache/velodikt"))).constData(), 0755) == 0);
        const QString fremd = heim.filePath(QStringLiteral("fremd.txt"));
        QVERIFY(anlegen(fremd, 0644));
        QVERIFY(anlegen(config + QStringLiteral("/defaults.json"), 0644));
        QVERIFY(anlegen(config + QStringLiteral("/unter/notiz.txt"), 0644));
        // Were the link followed, fremd.txt outside the folders would end up as 0600, which the
        // check on fremd below would catch.
        QVERIFY(QFile::link(fremd, config + QStringLiteral("/verweis.json")));
        // Opening a FIFO for reading normally blocks until a writer comes, so a start that opened
        // every entry would hang here.
        QVERIFY(::mkfifo(QFile::encodeName(config + QStringLiteral("/fifo")).constData(), 0644) == 0);
        QVERIFY(anlegen(state + QStringLiteral("/velodikt.log.1"), 0644));
        QVERIFY(anlegen(aufnahmen + QStringLiteral("/aufnahme-1.wav"), 0644));
        // 0640 rather than 0644: a file that only the group can read must be tightened too.
        QVERIFY(anlegen(vorher + QStringLiteral("/2026-01-01 10-00.txt"), 0640));

        QProcess velodikt;
        QProcessEnvironment env = umgebung();
        env.insert(QStringLiteral("HOME"), heim.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), heim.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), heim.filePath(QStringLiteral("state")));
        // umgebung() does not set the cache and data folders, so they are pointed at this home
        // here.
        env.insert(QStringLiteral("XDG_CACHE_HOME"), heim.filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), heim.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), heim.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        velodikt.setProcessEnvironment(env);
        velodikt.start(QStringLiteral(VELODIKT_BINARY), QStringList());
        QVERIFY(velodikt.waitForStarted());
        QByteArray ausgabe;
        // The expression runs again at each poll, so output is collected in ausgabe and a message
        // that arrives in pieces is still found. An early exit ends the wait too.
        QTRY_VERIFY_WITH_TIMEOUT((ausgabe += velodikt.readAllStandardError()).contains("Velodikt gestartet")
                || velodikt.state() != QProcess::Running,
            10000);
        // Polled, since the modes need not be set yet when the start message appears. The others
        // are compared after the process has ended, when it can change nothing more.
        QTRY_COMPARE_WITH_TIMEOUT(rechte(config + QStringLiteral("/defaults.json")), mode_t(0600), 10000);
        velodikt.terminate();
        QVERIFY(velodikt.waitForFinished(10000));

        // Folders keep the execute bit, which their owner needs to enter them, hence 0700 against
        // 0600 for files. The sub-folder is left out and checked below.
        for (const QString& ordner : QStringList {config, state, aufnahmen, vorher})
            QCOMPARE(rechte(ordner), mode_t(0700));
        QCOMPARE(rechte(state + QStringLiteral("/velodikt.log.1")), mode_t(0600));
        QCOMPARE(rechte(aufnahmen + QStringLiteral("/aufnahme-1.wav")), mode_t(0600));
        QCOMPARE(rechte(vorher + QStringLiteral("/2026-01-01 10-00.txt")), mode_t(0600));
        // What is not ours to change, or not directly in our folders, stays.
        QCOMPARE(rechte(fremd), mode_t(0644));
        QCOMPARE(rechte(config + QStringLiteral("/fifo")), mode_t(0644));
        QCOMPARE(rechte(config + QStringLiteral("/unter")), mode_t(0755));
        QCOMPARE(rechte(config + QStringLiteral("/unter/notiz.txt")), mode_t(0644));
    }

    void laeuftUndSchreibtLog()
    {
        QProcess velodikt;
        QProcessEnvironment env = umgebung();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        velodikt.setProcessEnvironment(env);
        velodikt.start(QStringLiteral(VELODIKT_BINARY), QStringList());
        QVERIFY(velodikt.waitForStarted());
        QByteArray ausgabe;
        QTRY_VERIFY_WITH_TIMEOUT(
            (ausgabe += velodikt.readAllStandardError()).contains("velodikt.app info: Velodikt gestartet")
                || velodikt.state() != QProcess::Running,
            10000);
        // The wait above also ends when the process dies, so this tells the two apart and prints
        // what it wrote.
        QVERIFY2(velodikt.state() == QProcess::Running, ausgabe.constData());
        velodikt.terminate();
        QVERIFY(velodikt.waitForFinished(10000));

        // XDG_STATE_HOME is m_home/state, and the program adds velodikt/velodikt.log. Read after
        // the exit, the file must hold the start message that was also seen on standard error.
        QFile log(m_home.path() + QStringLiteral("/state/velodikt/velodikt.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("Velodikt gestartet"));
        // Starting reads the settings but writes none.
        QVERIFY(!QFile::exists(m_home.path() + QStringLiteral("/config/velodikt/defaults.json")));
    }
};

// No GUI application is needed in the test itself; the windows belong to the child process.
QTEST_GUILESS_MAIN(TestStart)
#include "tst_start.moc"
