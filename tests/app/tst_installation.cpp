// What `make install` puts in place: the program, the menu entry with its icon, and the
// autostart entry, both checked by the desktop-entry validator.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestInstallation : public QObject {
    Q_OBJECT

    QTemporaryDir m_ordner;

    QString pfad(const QString& teil) const { return m_ordner.filePath(teil); }

    static QString eintrag(const QString& datei, const QString& schluessel)
    {
        QFile f(datei);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray& zeile : f.readAll().split('\n'))
            if (zeile.startsWith(QByteArray(schluessel.toUtf8() + '=')))
                return QString::fromUtf8(zeile.mid(schluessel.size() + 1));
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QProcess cmake;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_ordner.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), pfad(QStringLiteral("config")));
        env.remove(QStringLiteral("DESTDIR"));
        cmake.setProcessEnvironment(env);
        cmake.start(QStringLiteral("cmake"),
            {QStringLiteral("--install"), QStringLiteral(VELODIKT_BUILD_DIR), QStringLiteral("--prefix"),
                pfad(QStringLiteral("prefix"))});
        QVERIFY(cmake.waitForFinished(60000));
        QVERIFY2(cmake.exitCode() == 0, cmake.readAllStandardError().constData());
    }

    void eintraege_data()
    {
        QTest::addColumn<QString>("datei");
        QTest::newRow("menu") << QStringLiteral("prefix/share/applications/velodikt.desktop");
        QTest::newRow("autostart") << QStringLiteral("config/autostart/velodikt.desktop");
    }
    void eintraege()
    {
        QFETCH(QString, datei);
        QVERIFY(QFile::exists(pfad(datei)));
        QProcess pruefen;
        pruefen.start(QStringLiteral("desktop-file-validate"), {pfad(datei)});
        QVERIFY(pruefen.waitForFinished());
        const QByteArray meldungen = pruefen.readAll();
        QVERIFY2(pruefen.exitCode() == 0 && meldungen.isEmpty(), meldungen.constData());
        // The program by its full path, and it is there.
        const QString programm = eintrag(pfad(datei), QStringLiteral("Exec"));
        QCOMPARE(programm, pfad(QStringLiteral("prefix/bin/velodikt")));
        QVERIFY(QFileInfo(programm).isExecutable());
        QCOMPARE(eintrag(pfad(datei), QStringLiteral("Icon")), QStringLiteral("velodikt"));
    }

    // A removed package leaves its /etc files until it is purged: the autostart entry then
    // must start nothing.
    void autostartNurMitProgramm()
    {
        QCOMPARE(eintrag(pfad(QStringLiteral("config/autostart/velodikt.desktop")), QStringLiteral("TryExec")),
            pfad(QStringLiteral("prefix/bin/velodikt")));
    }

    // The documentation as Debian wants it: compressed without a time stamp, so the same
    // build gives the same package.
    void dokumentation_data()
    {
        QTest::addColumn<QString>("datei");
        QTest::addColumn<QByteArray>("inhalt");
        QTest::newRow("README") << QStringLiteral("prefix/share/doc/velodikt/README.md") << QByteArray("# Velodikt");
        QTest::newRow("copyright") << QStringLiteral("prefix/share/doc/velodikt/copyright") << QByteArray("Format:");
        QTest::newRow("changelog") << QStringLiteral("prefix/share/doc/velodikt/changelog.gz")
                                   << QByteArray("velodikt (" VELODIKT_VERSION ")");
        QTest::newRow("manual") << QStringLiteral("prefix/share/man/man1/velodikt.1.gz")
                                << QByteArray(".TH VELODIKT 1");
    }
    void dokumentation()
    {
        QFETCH(QString, datei);
        QFETCH(QByteArray, inhalt);
        QFile f(pfad(datei));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray daten = f.readAll();
        if (datei.endsWith(QStringLiteral(".gz"))) {
            QVERIFY(daten.startsWith("\x1f\x8b"));
            QCOMPARE(daten.mid(4, 4), QByteArray(4, '\0')); // no modification time
            QProcess entpacken;
            entpacken.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), pfad(datei)});
            QVERIFY(entpacken.waitForFinished());
            daten = entpacken.readAllStandardOutput();
        }
        QVERIFY2(daten.startsWith(inhalt), daten.left(80).constData());
    }

    void icon()
    {
        QVERIFY(QFile::exists(pfad(QStringLiteral("prefix/share/icons/hicolor/scalable/apps/velodikt.svg"))));
    }

    // The tray item's symbols, where the theme (and the program, from bin/..) finds them,
    // in the one colour desktops replace with their panel's.
    void symbolischeIcons_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"velodikt-mic-fill-symbolic", "velodikt-mic-fill-badge-xmark-symbolic",
                 "velodikt-waveform-symbolic", "velodikt-record-circle-symbolic"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void symbolischeIcons()
    {
        QFETCH(QString, name);
        QFile svg(pfad(QStringLiteral("prefix/share/icons/hicolor/symbolic/apps/") + name + QStringLiteral(".svg")));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        const QByteArray inhalt = svg.readAll();
        QVERIFY(inhalt.contains("fill=\"#bebebe\""));
        QVERIFY(!inhalt.contains("currentColor"));
    }
};

QTEST_GUILESS_MAIN(TestInstallation)
#include "tst_installation.moc"
