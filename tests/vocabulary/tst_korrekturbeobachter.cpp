// Watching a field after a paste, on a fake desktop whose user acts between two reads.
#include "EinstellungenMitFakes.h"
#include "StilleAnzeigen.h"
#include "core/AppSettings.h"
#include "core/HinweisAnzeige.h"
#include "core/Schluesselbund.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"
#include "vocabulary/KorrekturBeobachter.h"
#include "vocabulary/WortVorschlaege.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

constexpr pid_t app = 4242;
constexpr int feld = 7;
// The trailing space is absent from the field text below, so finding the paste there must not
// depend on it. The field also has text in front of the paste.
const QString eingefuegt = QStringLiteral("Termin mit Herrn Maier am Montag ");
const QString vorher = QStringLiteral("Notiz: Termin mit Herrn Maier am Montag");
const QString korrigiert = QStringLiteral("Notiz: Termin mit Herrn Mayer am Montag");

} // namespace

// Each test scripts the user through m_beiWert, starts a watch with beobachten() and then checks
// two results: the proposed words and the number of value reads. The watch runs on the event loop,
// so results are awaited with QTRY macros, and a short extra wait shows that nothing further
// happens.
class TestKorrekturBeobachter : public QObject, public EinstellungenMitFakes {
    Q_OBJECT

    std::unique_ptr<FakeDesktop> m_desktop;
    StilleHinweise m_hinweise;
    std::unique_ptr<WortVorschlaege> m_vorschlaege;
    std::unique_ptr<KorrekturBeobachter> m_beobachter;
    // Advances only while m_beiWert is set; tests without a scripted user have to count through
    // wertLesungen().
    int m_wertLesungen = 0;
    std::function<void(int)> m_beiWert; // the user, before value read number n (from 1)

    // Counts from the fake desktop's own log of reads, so it works with or without a script in
    // m_beiWert.
    int wertLesungen() const
    {
        return int(std::count_if(m_desktop->gelesen.cbegin(), m_desktop->gelesen.cend(),
            [](const auto& l) { return l.second == ElementAttribut::value; }));
    }

private Q_SLOTS:
    void init()
    {
        // Has to come first: cleanup() dropped the settings and their store, and the objects built
        // below are bound to both.
        einstellungenFrisch();
        m_desktop = std::make_unique<FakeDesktop>();
        m_desktop->setFokussiert(FokussierteAnwendung {app, QStringLiteral("org.kde.kwrite")});
        m_desktop->setFokus(app, feld);
        m_desktop->setFeldart(feld, Feldart::mehrzeilig);
        m_desktop->setAttribut(feld, ElementAttribut::value, vorher);
        m_wertLesungen = 0;
        m_beiWert = nullptr;
        // The hook runs before the value is handed out, so a change made at read n is already seen
        // by read n.
        m_desktop->beimLesen = [this](int, ElementAttribut attribut) {
            if (attribut == ElementAttribut::value && m_beiWert)
                m_beiWert(++m_wertLesungen);
        };
        m_vorschlaege = std::make_unique<WortVorschlaege>(*m_speicher, *m_settings, m_hinweise);
        // One millisecond before the first read and one between reads, so that a full watch of
        // sixteen reads ends quickly.
        m_beobachter = std::make_unique<KorrekturBeobachter>(
            *m_desktop, *m_settings, *m_vorschlaege, KorrekturZeiten {1ms, 1ms});
    }
    void cleanup()
    {
        // The watcher goes first because it holds on to the desktop, the settings and the
        // proposals; each object is dropped before the ones it was built from.
        m_beobachter.reset();
        m_vorschlaege.reset();
        m_desktop.reset();
        m_settings.reset();
        m_speicher.reset();
    }

    // The user corrects the name; the watch reads on to its end and proposes it.
    void korrekturWirdVorschlag()
    {
        // Read 1 must still find the pasted text unchanged, as the state to compare with; the
        // correction therefore appears at read 2.
        m_beiWert = [this](int n) {
            if (n == 2)
                m_desktop->setAttribut(feld, ElementAttribut::value, korrigiert);
        };
        // Also an expectation: Qt Test fails the function if this message is not logged.
        QTest::ignoreMessage(QtInfoMsg, "Korrektur erkannt: 1 Vorschlag/Vorschläge für die Wortliste");
        m_beobachter->beobachten(eingefuegt, app);
        QTRY_COMPARE(m_vorschlaege->liste(), QStringList {QStringLiteral("Mayer")});
        // The first read and fifteen more, no further.
        QCOMPARE(wertLesungen(), 1 + KorrekturBeobachter::runden);
    }

    // The value of the last read counts, however long the user types on.
    void letzteLesungZaehlt()
    {
        m_beiWert = [this](int n) {
            // With fifteen rounds this is read 16, the last one. A read 17 would find the old text
            // again and lose the correction, so one read too many shows up in the proposals as
            // well.
            if (n == 1 + KorrekturBeobachter::runden)
                m_desktop->setAttribut(feld, ElementAttribut::value, korrigiert);
            if (n > 1 + KorrekturBeobachter::runden)
                m_desktop->setAttribut(feld, ElementAttribut::value, vorher);
        };
        m_beobachter->beobachten(eingefuegt, app);
        QTRY_COMPARE(m_vorschlaege->liste(), QStringList {QStringLiteral("Mayer")});
        QCOMPARE(wertLesungen(), 1 + KorrekturBeobachter::runden);
    }

    // Leaving the field or the application ends the watch at the next read; the value read
    // before counts.
    void abbruch_data()
    {
        QTest::addColumn<QString>("ursache");
        QTest::addColumn<int>("lesungen");
        // The focus changes during read 2 and is noticed before the value is read again, which
        // leaves the count at 2. An unreadable or overlong value is only noticed by trying, so
        // those rows need read 3.
        QTest::newRow("other application in front") << QStringLiteral("app") << 2;
        QTest::newRow("no application in front") << QStringLiteral("keine app") << 2;
        QTest::newRow("other field") << QStringLiteral("feld") << 2;
        QTest::newRow("no focused field") << QStringLiteral("kein feld") << 2;
        QTest::newRow("accessibility gone") << QStringLiteral("barrierefreiheit") << 2;
        QTest::newRow("value unreadable") << QStringLiteral("unlesbar") << 3;
        QTest::newRow("value too long") << QStringLiteral("zu lang") << 3;
    }
    void abbruch()
    {
        QFETCH(QString, ursache);
        QFETCH(int, lesungen);
        m_beiWert = [&](int n) {
            if (n == 2) {
                // Every row gets the correction at read 2, together with or before the cause of
                // the abort. It is the last usable value, and "Mayer" must be proposed from it.
                // The overlong text at read 3 says "Meier", so using it by mistake would give a
                // different word.
                m_desktop->setAttribut(feld, ElementAttribut::value, korrigiert);
                if (ursache == QStringLiteral("app"))
                    m_desktop->setFokussiert(FokussierteAnwendung {app + 1, QStringLiteral("firefox")});
                else if (ursache == QStringLiteral("keine app"))
                    m_desktop->setFokussiert(std::nullopt);
                else if (ursache == QStringLiteral("feld"))
                    m_desktop->setFokus(app, feld + 1);
                else if (ursache == QStringLiteral("kein feld"))
                    m_desktop->setFokus(app, 0);
                else if (ursache == QStringLiteral("barrierefreiheit"))
                    m_desktop->felder = false;
            } else if (n == 3) {
                // Read on this turn, but never used.
                if (ursache == QStringLiteral("unlesbar"))
                    m_desktop->entferneAttribut(feld, ElementAttribut::value);
                else if (ursache == QStringLiteral("zu lang"))
                    m_desktop->setAttribut(feld, ElementAttribut::value,
                        QStringLiteral("Termin mit Herrn Meier ")
                            + QString(KorrekturBeobachter::maxFeldLaenge, QLatin1Char('x')));
            }
        };
        m_beobachter->beobachten(eingefuegt, app);
        QTRY_COMPARE(m_vorschlaege->liste(), QStringList {QStringLiteral("Mayer")});
        QTest::qWait(20); // the watch has ended: no more reads
        QCOMPARE(wertLesungen(), lesungen);
    }

    // A newer paste supersedes the watch: it compares what it had and ends; only the newer
    // one reads on.
    void neuereEinfuegung()
    {
        m_beiWert = [this](int n) {
            // Starts the second watch from inside a read of the first. The counter runs on across
            // both watches, so this branch is taken once. The new paste already contains "Mayer"
            // and the field does not change afterwards, so the second watch adds no proposal of
            // its own.
            if (n == 2) {
                m_desktop->setAttribut(feld, ElementAttribut::value, korrigiert);
                m_beobachter->beobachten(QStringLiteral("Mayer am Montag"), app);
            }
        };
        m_beobachter->beobachten(eingefuegt, app);
        QTRY_COMPARE(m_vorschlaege->liste(), QStringList {QStringLiteral("Mayer")});
        // Two reads of the first watch, sixteen of the second.
        QTRY_COMPARE(wertLesungen(), 2 + 1 + KorrekturBeobachter::runden);
        // Gives a first watch that was still alive the time to read again; the total must stay at
        // 2 + 16 = 18.
        QTest::qWait(20);
        QCOMPARE(wertLesungen(), 2 + 1 + KorrekturBeobachter::runden);
    }

    // Quitting ends a watch asleep for an hour at once and unjudged, and starts no new one:
    // a coroutine left sleeping would never end.
    void beenden_data()
    {
        QTest::addColumn<bool>("vorDerErstenLesung");
        QTest::newRow("in the first pause") << true;
        QTest::newRow("between two reads") << false;
    }
    void beenden()
    {
        QFETCH(bool, vorDerErstenLesung);
        using namespace std::chrono_literals;
        // The first time is the pause before the first read, the second the pause between reads.
        // An hour in either place pins the watch at that point: {1h, 1h} never gets to a read,
        // {1ms, 1h} stops after one.
        const KorrekturZeiten lang = vorDerErstenLesung ? KorrekturZeiten {1h, 1h} : KorrekturZeiten {1ms, 1h};
        KorrekturBeobachter beobachter(*m_desktop, *m_settings, *m_vorschlaege, lang);
        QSignalSpy beendet(&beobachter, &KorrekturBeobachter::beobachtungBeendet);
        beobachter.beobachten(eingefuegt, app);
        QVERIFY(beobachter.beobachtet());
        if (!vorDerErstenLesung)
            QTRY_COMPARE(wertLesungen(), 1);
        // Waiting in the field for anyone who looks once more: a final read on quitting would find
        // the correction, raise the count and could propose "Mayer".
        m_desktop->setAttribut(feld, ElementAttribut::value, korrigiert);

        beobachter.beenden();
        // Checked without returning to the event loop, so the end has to be signalled before
        // beenden() returns.
        QCOMPARE(beendet.size(), 1);
        QVERIFY(!beobachter.beobachtet());
        // After beenden() a new request is ignored, even though the field and the application
        // would still allow a watch.
        beobachter.beobachten(eingefuegt, app);
        QVERIFY(!beobachter.beobachtet());
        QCoreApplication::processEvents();
        QCOMPARE(wertLesungen(), vorDerErstenLesung ? 0 : 1);
        QVERIFY(m_vorschlaege->liste().isEmpty());
    }

    // No watch at all, or one that stops before the value is ever read.
    void nichtsGelesen_data()
    {
        QTest::addColumn<QString>("fall");
        // Tells how far the case gets: with false the watch gives up before asking for the kind of
        // field, with true it asks and is turned away by the answer. The value must stay unread in
        // both.
        QTest::addColumn<bool>("rolleGelesen");
        QTest::newRow("learning off") << QStringLiteral("aus") << false;
        QTest::newRow("no accessibility") << QStringLiteral("ohne barrierefreiheit") << false;
        QTest::newRow("no process") << QStringLiteral("ohne pid") << false;
        QTest::newRow("password field") << QStringLiteral("passwort") << true;
        QTest::newRow("kind unknown (application gone)") << QStringLiteral("unbekannt") << true;
        QTest::newRow("web area") << QStringLiteral("webbereich") << true;
        QTest::newRow("no focused field") << QStringLiteral("kein feld") << false;
    }
    void nichtsGelesen()
    {
        QFETCH(QString, fall);
        QFETCH(bool, rolleGelesen);
        std::optional<pid_t> pid = app;
        if (fall == QStringLiteral("aus"))
            m_speicher->setzen(SettingsKey::korrekturenLernen, false);
        else if (fall == QStringLiteral("ohne barrierefreiheit"))
            m_desktop->felder = false;
        else if (fall == QStringLiteral("ohne pid"))
            pid.reset();
        else if (fall == QStringLiteral("passwort"))
            m_desktop->setFeldart(feld, Feldart::passwort);
        else if (fall == QStringLiteral("unbekannt"))
            m_desktop->entferneFeldart(feld);
        else if (fall == QStringLiteral("webbereich"))
            m_desktop->setFeldart(feld, Feldart::andere);
        else if (fall == QStringLiteral("kein feld"))
            m_desktop->setFokus(app, 0);
        m_beobachter->beobachten(eingefuegt, pid);
        if (rolleGelesen)
            QTRY_VERIFY(m_desktop->artGelesen > 0);
        QTest::qWait(30); // long past the first read
        // Repeated after the wait because the rows with false have nothing to wait for: only the
        // elapsed 30 ms, against a first pause of 1 ms, show that the kind was not asked for.
        QCOMPARE(m_desktop->artGelesen > 0, rolleGelesen);
        QCOMPARE(wertLesungen(), 0);
    }

    // The paste did not land in the field: it is not watched.
    void einfuegungNichtImFeld()
    {
        // The first read is needed to find out that the pasted text is absent; the watch then
        // ends, so the count stays at 1 instead of reaching 16.
        m_desktop->setAttribut(feld, ElementAttribut::value, QStringLiteral("etwas ganz anderes"));
        m_beobachter->beobachten(eingefuegt, app);
        QTRY_COMPARE(wertLesungen(), 1);
        QTest::qWait(30);
        QCOMPARE(wertLesungen(), 1);
    }
};

// No GUI application is needed as the desktop is a fake, but the pauses of the watch still need
// the core event loop.
QTEST_GUILESS_MAIN(TestKorrekturBeobachter)
#include "tst_korrekturbeobachter.moc"
