// The correction watcher on real fields of other applications (a Qt window and a GTK
// dialog), read over the accessibility bus: a corrected name becomes a proposal; a field
// left for another one or another application, a password field and an unchanged text
// give none.
#include "EinstellungenMitFakes.h"
#include "StilleAnzeigen.h"
#include "TestFenster.h"
#include "core/AppSettings.h"
#include "core/HinweisAnzeige.h"
#include "core/Schluesselbund.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"
#include "platform/x11/X11Desktop.h"
#include "vocabulary/KorrekturBeobachter.h"
#include "vocabulary/WortVorschlaege.h"

#include <QSignalSpy>
#include <QTest>
// Xlib last: its macros clash with Qt names.
#include "XTestEingabe.h"

using namespace std::chrono_literals;

namespace {

// The two texts differ in a single word, so a correction can yield just one proposal, Mayer.
const QString diktat = QStringLiteral("Termin mit Herrn Maier am Montag");
const QString korrigiert = QStringLiteral("Termin mit Herrn Mayer am Montag");

void tippen(KeySym taste, int mal = 1)
{
    for (int i = 0; i < mal; ++i) {
        XTestEingabe::taste(taste, true);
        XTestEingabe::taste(taste, false);
    }
}

} // namespace

// Every test gets fresh settings, proposals and a fresh watcher, while the desktop connection is
// shared by all of them. A test brings a field holding the dictated text to the front, starts the
// watch with that text and the process id, waits for the first read where it is going to change
// something, and then acts as the user. The proposals are compared once the watcher has reported
// its end.
class TestKorrekturFelder : public QObject, public EinstellungenMitFakes {
    Q_OBJECT

    std::unique_ptr<X11Desktop> m_desktop;
    StilleHinweise m_hinweise;
    std::unique_ptr<WortVorschlaege> m_vorschlaege;
    std::unique_ptr<KorrekturBeobachter> m_beobachter;

    // The window whose field has the focus, in front of everything.
    std::unique_ptr<Fenster> fenster(const QString& feld)
    {
        auto f = std::make_unique<Fenster>(QStringLiteral("velodikt-testfenster"), feld);
        // Failures come back as nullptr, because QVERIFY contains a plain return and cannot stand
        // in a function with a return value. The caller checks the pointer.
        if (!QTest::qWaitFor([&] { return f->hat(QStringLiteral("bereit")); }, 10000))
            return nullptr;
        if (!f->befehl(QStringLiteral("setzen ") + diktat))
            return nullptr;
        // In front and its field followed over the accessibility bus.
        if (!QTest::qWaitFor(
                [&] {
                    // Both conditions are needed: the window may already be in front while its
                    // focused element is not yet known on the accessibility bus.
                    const auto vorne = m_desktop->fokussierteAnwendung();
                    return vorne && vorne->pid == f->pid() && m_desktop->fokusElement(f->pid());
                },
                15000))
            return nullptr;
        return f;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("VELODIKT_TEST_SERVICES") && !qEnvironmentVariableIsEmpty("DISPLAY"),
            "über scripts/start-test-services starten");
        m_desktop = std::make_unique<X11Desktop>();
        // Field access may become available only some time after the desktop object is created, so
        // it is awaited once here for all tests.
        QTRY_VERIFY_WITH_TIMEOUT(m_desktop->kannFelderLesen(), 10000);
    }
    void init()
    {
        // Has to come first: the lines below dereference the storage and the settings.
        einstellungenFrisch();
        m_settings->setVocabulary(QStringLiteral("Aufmaß"));
        m_vorschlaege = std::make_unique<WortVorschlaege>(*m_speicher, *m_settings, m_hinweise);
        m_beobachter = std::make_unique<KorrekturBeobachter>(
            *m_desktop, *m_settings, *m_vorschlaege, KorrekturZeiten {300ms, 200ms});
    }
    void cleanup()
    {
        // Users go before what they were given: the watcher was built on the proposals and
        // settings, the proposals on the settings and storage. Qt Test calls this after a failed
        // test too.
        m_beobachter.reset();
        m_vorschlaege.reset();
        m_settings.reset();
        m_speicher.reset();
    }
    void cleanupTestCase() { m_desktop.reset(); }

    void qtFeld_data()
    {
        QTest::addColumn<QString>("feld");
        QTest::addColumn<QString>("danach"); // what the user does after the first read
        QTest::addColumn<QStringList>("vorschlaege");
        QTest::addColumn<int>("lesungen"); // value reads, -1: not counted (a slow answer ends a watch early)
        const QStringList mayer {QStringLiteral("Mayer")};
        QTest::newRow("line corrected") << QStringLiteral("zeile") << QStringLiteral("korrigieren") << mayer << -1;
        QTest::newRow("multi-line corrected")
            << QStringLiteral("mehrzeilig") << QStringLiteral("korrigieren") << mayer << -1;
        QTest::newRow("unchanged") << QStringLiteral("zeile") << QString() << QStringList {} << -1;
        QTest::newRow("corrected in another field")
            << QStringLiteral("zeile") << QStringLiteral("anderes feld") << QStringList {} << -1;
        QTest::newRow("another application in front")
            << QStringLiteral("zeile") << QStringLiteral("andere anwendung") << QStringList {} << -1;
        // Zero reads means the password must not even be fetched, which an empty proposal list
        // alone would not show. The empty second column also skips the wait for a first read,
        // which would never come.
        QTest::newRow("password field") << QStringLiteral("passwort") << QString() << QStringList {} << 0;
    }
    void qtFeld()
    {
        QFETCH(QString, feld);
        QFETCH(QString, danach);
        QFETCH(QStringList, vorschlaege);
        QFETCH(int, lesungen);
        const auto f = fenster(feld);
        QVERIFY(f);
        // Both spies exist before the watch starts, so that a watch that ends at once is still
        // seen.
        QSignalSpy gelesen(m_beobachter.get(), &KorrekturBeobachter::wertGelesen);
        QSignalSpy beendet(m_beobachter.get(), &KorrekturBeobachter::beobachtungBeendet);
        // The watcher is told the text with a trailing space that the field does not have, so the
        // match must not depend on it.
        m_beobachter->beobachten(diktat + QLatin1Char(' '), f->pid());

        // Declared outside the branch so that the second window stays open until the watch has
        // ended. Closed earlier, it could hand the focus back to the first one.
        std::unique_ptr<Fenster> andere;
        if (!danach.isEmpty()) {
            // The watcher must have read the uncorrected text before it changes; otherwise the
            // test would not show a correction being noticed.
            QTRY_VERIFY_WITH_TIMEOUT(!gelesen.isEmpty(), 5000);
            if (danach == QStringLiteral("korrigieren")) {
                QVERIFY(f->befehl(QStringLiteral("setzen ") + korrigiert));
            } else if (danach == QStringLiteral("anderes feld")) {
                // Picks the other of the two text fields, so that the focus really moves: from
                // zeile to mehrzeilig, from anything else to zeile.
                QVERIFY(f->befehl(QStringLiteral("fokus ")
                    + (feld == QStringLiteral("zeile") ? QStringLiteral("mehrzeilig") : QStringLiteral("zeile"))));
                QVERIFY(f->befehl(QStringLiteral("setzen ") + korrigiert));
            } else {
                andere = std::make_unique<Fenster>(QStringLiteral("velodikt-anderes"), QStringLiteral("zeile"));
                QVERIFY(QTest::qWaitFor([&] { return andere->hat(QStringLiteral("bereit")); }, 10000));
                QVERIFY(QTest::qWaitFor(
                    [&] {
                        const auto vorne = m_desktop->fokussierteAnwendung();
                        return vorne && vorne->pid == andere->pid();
                    },
                    10000));
                QVERIFY(andere->befehl(QStringLiteral("setzen ") + korrigiert));
            }
        }
        // The watch may have ended before this line is reached.
        QTRY_VERIFY_WITH_TIMEOUT(!beendet.isEmpty(), 15000);
        // Compared only after the end of the watch. Before that, an empty list could just mean
        // that no proposal has come yet.
        QCOMPARE(m_vorschlaege->liste(), vorschlaege);
        if (lesungen >= 0)
            QCOMPARE(gelesen.size(), lesungen);
    }

    void gtkFeld_data()
    {
        QTest::addColumn<QString>("belegung");
        QTest::newRow("us") << QStringLiteral("us");
        // Here y and z have swapped places compared with the US layout: a key sent by its position
        // alone would turn Mayer into Mazer.
        QTest::newRow("German keyboard") << QStringLiteral("de");
    }
    void gtkFeld()
    {
        QFETCH(QString, belegung);
        XTestEingabe::Belegung tastatur(belegung);
        QVERIFY(tastatur.ok());
        QProcess zenity;
        zenity.start(QStringLiteral("zenity"),
            {QStringLiteral("--entry"), QStringLiteral("--title=GTK-Korrektur"),
                QStringLiteral("--entry-text=") + diktat});
        QVERIFY(zenity.waitForStarted());
        // zenity is started directly and not through a shell, so this is the process that owns the
        // window.
        const pid_t pid = pid_t(zenity.processId());
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto vorne = m_desktop->fokussierteAnwendung();
                return vorne && vorne->pid == pid && m_desktop->fokusElement(pid);
            },
            15000));
        QSignalSpy gelesen(m_beobachter.get(), &KorrekturBeobachter::wertGelesen);
        QSignalSpy beendet(m_beobachter.get(), &KorrekturBeobachter::beobachtungBeendet);
        m_beobachter->beobachten(diktat, pid);
        QTRY_VERIFY_WITH_TIMEOUT(!gelesen.isEmpty(), 5000);
        // The user puts the cursor behind "Mai", deletes "ier" and types "yer".
        tippen(XK_End);
        // The text behind the name has 10 characters, so ten steps left from the end put the
        // cursor right after Maier. Three backspaces leave Ma, and the three letters make it
        // Mayer.
        tippen(XK_Left, int(QStringLiteral(" am Montag").size()));
        tippen(XK_BackSpace, 3);
        tippen(XK_y);
        tippen(XK_e);
        tippen(XK_r);
        // The watch may have ended before this line is reached.
        QTRY_VERIFY_WITH_TIMEOUT(!beendet.isEmpty(), 15000);
        // Not before the watch has ended, as the field would vanish with the dialog. Waiting
        // afterwards keeps the QProcess from being destroyed with its process still running.
        zenity.kill();
        zenity.waitForFinished();
        QCOMPARE(m_vorschlaege->liste(), QStringList {QStringLiteral("Mayer")});
    }
};

QTEST_MAIN(TestKorrekturFelder)
#include "tst_korrekturfelder.moc"
