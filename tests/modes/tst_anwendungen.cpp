// Desktop files as the menu knows them, and which one a window belongs to.
#include "platform/Anwendungen.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Sets up two small folders of desktop files, then checks which entries the directory lists and
// which id it gives for a window's properties. The files are written once, before the first test,
// and stay unchanged; every lookup builds a new directory object from them, so no state passes
// between tests. The order of the two folders matters, because both hold a file with the same id.
class TestAnwendungen : public QObject {
    Q_OBJECT

    QTemporaryDir m_erster;
    // Passed second in verzeichnis(), so its files count only where the first folder has none with
    // the same id.
    QTemporaryDir m_zweiter;

    // Puts the file below applications/, which the directory looks for under each path it is
    // given. Missing folders are made first, as for kde4/okular.desktop, and the file is closed on
    // return, before anything reads it.
    static void datei(const QTemporaryDir& ordner, const QString& relativ, const QByteArray& inhalt)
    {
        const QString pfad = ordner.filePath(QStringLiteral("applications/") + relativ);
        QDir().mkpath(QFileInfo(pfad).path());
        QFile f(pfad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(inhalt);
    }
    Anwendungsverzeichnis verzeichnis() const { return Anwendungsverzeichnis({m_erster.path(), m_zweiter.path()}); }

private Q_SLOTS:
    void initTestCase()
    {
        // Fixes the language whatever the machine is set to: with de_DE the entry Name[de] is
        // chosen over the plain Name.
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        // The second group has a Name too. It belongs to an action and must not replace the
        // application's name.
        datei(m_erster, QStringLiteral("org.gnome.TextEditor.desktop"),
            "[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\nIcon=org.gnome.TextEditor\n"
            "[Desktop Action new]\nName=Neues Fenster\n");
        datei(m_erster, QStringLiteral("firefox-esr.desktop"),
            "[Desktop Entry]\nType=Application\nName=Firefox ESR\nStartupWMClass=Firefox-esr\nIcon=firefox-esr\n");
        datei(m_erster, QStringLiteral("org.kde.kate.desktop"), "[Desktop Entry]\nType=Application\nName=Kate\n");
        // A file in a subfolder gets an id with a hyphen for the slash: kde4/okular.desktop
        // becomes kde4-okular.
        datei(m_erster, QStringLiteral("kde4/okular.desktop"), "[Desktop Entry]\nType=Application\nName=Okular\n");
        datei(m_erster, QStringLiteral("versteckt.desktop"),
            "[Desktop Entry]\nType=Application\nName=Versteckt\nNoDisplay=true\n");
        datei(m_erster, QStringLiteral("verweis.desktop"), "[Desktop Entry]\nType=Link\nName=Verweis\n");
        // The same id further down the path: the first folder's file wins.
        datei(m_zweiter, QStringLiteral("org.kde.kate.desktop"), "[Desktop Entry]\nType=Application\nName=Alt\n");
        datei(m_zweiter, QStringLiteral("gimp.desktop"), "[Desktop Entry]\nType=Application\nName=GIMP\n");
    }

    // Two kinds of entry are left out of the list, with a difference: the NoDisplay one can still
    // be looked up by its id, while the link is not an application and is not known at all.
    void installierte()
    {
        const Anwendungsverzeichnis v = verzeichnis();
        QStringList ids;
        for (const AnwendungsEintrag& e : v.alle())
            ids << e.id;
        // Sorted first, so the test does not depend on the order in which the folders are read.
        ids.sort();
        QCOMPARE(ids,
            QStringList({QStringLiteral("firefox-esr"), QStringLiteral("gimp"), QStringLiteral("kde4-okular"),
                QStringLiteral("org.gnome.TextEditor"), QStringLiteral("org.kde.kate")}));
        QCOMPARE(v.eintrag(QStringLiteral("org.gnome.TextEditor"))->name, QStringLiteral("Texteditor"));
        QCOMPARE(v.eintrag(QStringLiteral("org.gnome.TextEditor"))->symbol, QStringLiteral("org.gnome.TextEditor"));
        QCOMPARE(v.eintrag(QStringLiteral("org.kde.kate"))->name, QStringLiteral("Kate"));
        QVERIFY(v.eintrag(QStringLiteral("versteckt"))); // known, only not in the menu
        QVERIFY(!v.eintrag(QStringLiteral("verweis")));
    }

    // The first four columns are what a window tells about itself, the last is the expected id.
    // Empty means that the window does not set that property.
    void kennung_data()
    {
        QTest::addColumn<QString>("gtk");
        QTest::addColumn<QString>("kde");
        QTest::addColumn<QString>("klasse");
        QTest::addColumn<QString>("instanz");
        QTest::addColumn<QString>("kennung");
        QTest::newRow("GTK-Anwendung") << "org.gnome.TextEditor"
                                       << ""
                                       << "Gnome-text-editor"
                                       << "gnome-text-editor"
                                       << "org.gnome.TextEditor";
        // An id that no desktop file has is passed over, not returned: the search goes on with the
        // class and ends at firefox-esr.
        QTest::newRow("GTK-Id ohne Datei, Klasse passt") << "org.example.Fehlt"
                                                         << ""
                                                         << "Firefox-esr"
                                                         << "Navigator"
                                                         << "firefox-esr";
        // Only the file name counts, without folder and extension. The path given here lies
        // outside both test folders.
        QTest::newRow("KDE-Datei mit Pfad") << ""
                                            << "/usr/share/applications/org.kde.kate.desktop"
                                            << "kate"
                                            << "kate"
                                            << "org.kde.kate";
        QTest::newRow("StartupWMClass") << ""
                                        << ""
                                        << "Firefox-esr"
                                        << "Navigator"
                                        << "firefox-esr";
        // Gimp and gimp.desktop differ in case, and the result is spelt like the file. This file
        // is in the second folder, so both are searched.
        QTest::newRow("Dateiname wie die Klasse") << ""
                                                  << ""
                                                  << "Gimp"
                                                  << "gimp"
                                                  << "gimp";
        // No file is called kate.desktop, but the last dotted part of org.kde.kate fits.
        QTest::newRow("letzter Teil der Id") << ""
                                             << ""
                                             << "kate"
                                             << "kate"
                                             << "org.kde.kate";
        QTest::newRow("Unterordner") << ""
                                     << ""
                                     << "kde4-okular"
                                     << "okular"
                                     << "kde4-okular";
        // Without a matching file the class itself serves as the id, with its case kept: XTerm,
        // not the instance xterm.
        QTest::newRow("keine Datei: die Klasse") << ""
                                                 << ""
                                                 << "XTerm"
                                                 << "xterm"
                                                 << "XTerm";
        // A window that tells nothing gets an empty id.
        QTest::newRow("nichts") << ""
                                << ""
                                << ""
                                << ""
                                << "";
    }
    void kennung()
    {
        QFETCH(QString, gtk);
        QFETCH(QString, kde);
        QFETCH(QString, klasse);
        QFETCH(QString, instanz);
        QFETCH(QString, kennung);
        // The braces fill the fields by position, so the order has to stay GTK, KDE, class,
        // instance.
        QCOMPARE(verzeichnis().kennung({gtk, kde, klasse, instanz}), kennung);
    }
};

QTEST_GUILESS_MAIN(TestAnwendungen)
#include "tst_anwendungen.moc"
