/*
 * Drives a LiveOverlay against a faked engine and a fake window, checking which state it reaches
 * and what it asks of that window. State goes in through the overlay's own calls, the engine or
 * the EngineAnzeige, and results are read from zustand() and from the values the fake recorded.
 * Showing and sizing are deferred, so tests run ablaufen() before they look at a visible window or
 * its frame, while hiding is checked at once. The window is created by a factory on first need and
 * then reused.
 */
#include "EngineFakes.h"
#include "core/AppSettings.h"
#include "core/DictationEngine.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "ui/EngineAnzeige.h"
#include "ui/LiveOverlay.h"
#include "ui/PegelAnzeige.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// Records what the overlay asks of its window.
struct FakeSchwebefenster final : Schwebefenster {
    void verbergen() override
    {
        sichtbar = false;
        ++verborgen;
    }
    void mausAnnehmen(bool annehmen) override { maus = annehmen; }
    int natuerlicheBreite() override { return breite; }
    void zeigen(const QRect& r) override
    {
        sichtbar = true;
        rahmen = r;
    }

    bool sichtbar = false;
    bool maus = false;
    int breite = 300;
    int verborgen = 0;
    QRect rahmen;
};

const QRect bildschirm(0, 30, 1280, 770); // below a 30-pixel top panel

// The third field is the button label; nullopt means a hint without a button.
const OverlayHinweis kopiert {QStringLiteral("Kopiert"), QStringLiteral("edit-paste"), std::nullopt};
const OverlayHinweis mitKnopf {
    QStringLiteral("Rückgängig?"), QStringLiteral("dialog-information"), QStringLiteral("Rückgängig")};

} // namespace

class TestLiveOverlay : public QObject {
    Q_OBJECT

    std::unique_ptr<EngineMitFakes> m_welt;
    std::unique_ptr<PegelAnzeige> m_pegel;
    std::unique_ptr<EngineAnzeige> m_anzeige;
    std::unique_ptr<LiveOverlay> m_overlay;
    // Not owned: the factory hands the window to the overlay, so this dangles once m_overlay is
    // reset. Null means the overlay has not asked for a window yet.
    FakeSchwebefenster* m_schwebefenster = nullptr;
    int m_panels = 0;
    int m_breite = 300; // the content's natural width
    // Read afresh through the overlay's callback, so a test can change it midway. nullopt stands
    // for no usable screen.
    std::optional<QRect> m_bildschirm = bildschirm;

    // Lets the deferred resize run.
    void ablaufen() { QCoreApplication::processEvents(); }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so window counts and levels
    // never carry over.
    void init()
    {
        m_welt = std::make_unique<EngineMitFakes>();
        m_pegel = std::make_unique<PegelAnzeige>();
        m_anzeige = std::make_unique<EngineAnzeige>(*m_pegel);
        m_schwebefenster = nullptr;
        m_panels = 0;
        m_breite = 300;
        m_bildschirm = bildschirm;
        m_overlay = std::make_unique<LiveOverlay>(
            *m_welt->engine, *m_anzeige, *m_pegel, *m_welt->settings,
            [this](LiveOverlay&) {
                auto fenster = std::make_unique<FakeSchwebefenster>();
                m_schwebefenster = fenster.get();
                // Copied once at creation: a test must set m_breite before anything makes the
                // overlay ask for its window.
                m_schwebefenster->breite = m_breite;
                ++m_panels;
                return fenster;
            },
            [this] { return m_bildschirm; });
    }
    void cleanup()
    {
        // Reverse of construction, because the overlay was given references to the other three
        // objects and the display one to the level. Leaving this to init() would replace the
        // engine while the old overlay still existed.
        m_overlay.reset();
        m_anzeige.reset();
        m_pegel.reset();
        m_welt.reset();
    }

    void pille_data()
    {
        QTest::addColumn<bool>("anzeige");
        QTest::addColumn<bool>("aufnahme");
        QTest::addColumn<bool>("verarbeitung");
        QTest::addColumn<int>("pille"); // -1 none, else PillenStatus
        QTest::addColumn<bool>("maus");
        QTest::addColumn<bool>("pegelZurueck");
        // A starting recording resets the level to 0 so that no old value shows; the other rows
        // must leave it alone.
        QTest::newRow("recording") << true << true << false << int(PillenStatus::hoertZu) << true << true;
        QTest::newRow("processing") << true << false << true << int(PillenStatus::schreibt) << false << false;
        QTest::newRow("both: listening wins") << true << true << true << int(PillenStatus::hoertZu) << true << true;
        QTest::newRow("idle") << true << false << false << -1 << false << false;
        QTest::newRow("setting off, recording") << false << true << false << -1 << false << false;
        QTest::newRow("setting off, processing") << false << false << true << -1 << false << false;
    }
    void pille()
    {
        QFETCH(bool, anzeige);
        QFETCH(bool, aufnahme);
        QFETCH(bool, verarbeitung);
        QFETCH(int, pille);
        QFETCH(bool, maus);
        QFETCH(bool, pegelZurueck);
        m_welt->speicher->setzen(SettingsKey::hoertZuAnzeige, anzeige);
        // A non-zero start value makes a reset visible: 0.8 becomes 0 when listening begins and
        // stays 0.8 otherwise.
        m_pegel->setPegel(0.8f);
        m_overlay->pilleSetzen(aufnahme, verarbeitung);
        ablaufen();

        // The table holds plain ints, so -1 is turned into nullopt before the comparison.
        const auto erwartet = pille < 0 ? std::nullopt : std::optional(PillenStatus(pille));
        QCOMPARE(m_overlay->zustand().pille(), erwartet);
        QCOMPARE(m_pegel->pegel(), pegelZurueck ? 0.0f : 0.8f);
        if (pille < 0) {
            QVERIFY(!m_schwebefenster); // nothing to show: no window at all
            return;
        }
        QVERIFY(m_schwebefenster && m_schwebefenster->sichtbar);
        QCOMPARE(m_schwebefenster->maus, maus);
    }

    void folgtDerEngine()
    {
        m_welt->engine->startRecording(Mode::normal);
        // The QTRY macros keep the event loop running while they wait, so engine changes can reach
        // the overlay without a call to pilleSetzen().
        QTRY_COMPARE(m_overlay->zustand().pille(), std::optional(PillenStatus::hoertZu));
        m_welt->engine->stopAndProcess();
        QTRY_VERIFY(!m_welt->engine->isProcessing());
        QTRY_COMPARE(m_overlay->zustand().pille(), std::nullopt);
        QVERIFY(!m_schwebefenster->sichtbar);
        // Listening, writing and hiding all went through the same window.
        QCOMPARE(m_panels, 1);
    }

    void rahmen_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("pille");
        QTest::addColumn<bool>("hinweis");
        QTest::addColumn<int>("natuerlich");
        QTest::addColumn<QRect>("rahmen");
        // Centred on the available area, 28 above its bottom (800).
        QTest::newRow("hint alone") << false << false << true << 300 << QRect(490, 728, 300, 44);
        // A hint is 44 high and a pill 50, stacked to 94. For the pill alone: y = 800 - 28 - 50 =
        // 722, x = (1280 - 300) / 2 = 490.
        QTest::newRow("pill alone") << false << true << false << 300 << QRect(490, 722, 300, 50);
        QTest::newRow("hint and pill") << false << true << true << 300 << QRect(490, 678, 300, 94);
        QTest::newRow("live alone") << true << false << false << 640 << QRect(320, 676, 640, 96);
        // Live text is 96 high and a pill adds nothing to it, whereas a hint still adds its 44: 96
        // + 44 = 140, so y = 632 in the next row.
        QTest::newRow("live with pill") << true << true << false << 640 << QRect(320, 676, 640, 96);
        QTest::newRow("live and hint") << true << false << true << 640 << QRect(320, 632, 640, 140);
        // Width is capped at 640, and a natural width of 0 falls back to 460, giving x = (1280 -
        // 460) / 2 = 410.
        QTest::newRow("very wide") << false << false << true << 900 << QRect(320, 728, 640, 44);
        QTest::newRow("no natural width") << false << false << true << 0 << QRect(410, 728, 460, 44);
    }
    void rahmen()
    {
        QFETCH(bool, live);
        QFETCH(bool, pille);
        QFETCH(bool, hinweis);
        QFETCH(int, natuerlich);
        QFETCH(QRect, rahmen);
        // Must come before the first state change, which creates the window with this width.
        m_breite = natuerlich;
        if (hinweis)
            m_overlay->hinweis(kopiert, 10s);
        if (pille)
            m_overlay->pilleSetzen(true, false);
        if (live)
            m_anzeige->setLiveText(true);
        ablaufen();
        QCOMPARE(m_schwebefenster->rahmen, rahmen);
    }

    void ohneBildschirmBleibtVerborgen()
    {
        m_bildschirm.reset();
        m_overlay->hinweis(kopiert, 10s);
        ablaufen();
        // The window exists but was never shown, since there was no area to place it in.
        QVERIFY(!m_schwebefenster->sichtbar);
        // The next state change tries again.
        m_bildschirm = bildschirm;
        // Restoring the screen alone notifies nobody; this call is what triggers the new attempt.
        m_overlay->pilleSetzen(true, false);
        ablaufen();
        QVERIFY(m_schwebefenster->sichtbar);
    }

    // The first hint's expiry must not clear the second: it goes only after its own time.
    // (Timers may fire up to 5 % early; a busy machine only makes them later.)
    void neuerHinweisVerlaengert()
    {
        m_overlay->hinweis(kopiert, 100ms);
        m_overlay->hinweis(mitKnopf, 600ms);
        QElapsedTimer seitDemZweiten;
        seitDemZweiten.start();
        QTRY_COMPARE_WITH_TIMEOUT(m_overlay->zustand().hinweis(), std::nullopt, 10000);
        // 570 is 600 less the 5 % tolerance. Had the first timer cleared the second hint, the wait
        // would have ended after about 100 ms.
        QVERIFY2(seitDemZweiten.elapsed() >= 570, qPrintable(QString::number(seitDemZweiten.elapsed())));
        QVERIFY(!m_schwebefenster->sichtbar);
    }

    void knopfVerbirgtZuerstUndHandeltEinmal()
    {
        int ersteAktion = 0;
        m_overlay->hinweis(kopiert, 10s, [&] { ++ersteAktion; });
        QList<std::optional<OverlayHinweis>> beimHandeln;
        // Records the hint as seen from inside the action: nullopt proves it was cleared before
        // the action ran.
        m_overlay->hinweis(mitKnopf, 10s, [&] { beimHandeln << m_overlay->zustand().hinweis(); });
        ablaufen();
        QVERIFY(m_schwebefenster->maus); // a hint with a button takes clicks
        m_overlay->hinweisKnopf();
        // The second press finds no hint left, so the list keeps a single entry.
        m_overlay->hinweisKnopf();
        QCOMPARE(beimHandeln, (QList<std::optional<OverlayHinweis>> {std::nullopt}));
        QCOMPARE(ersteAktion, 0); // replaced, so dropped
        QVERIFY(!m_schwebefenster->sichtbar);
    }

    void klickNurBeimZuhoeren_data()
    {
        QTest::addColumn<bool>("aufnahme");
        QTest::addColumn<bool>("verarbeitung");
        QTest::addColumn<int>("klicks");
        QTest::newRow("listening") << true << false << 1;
        QTest::newRow("writing") << false << true << 0;
        QTest::newRow("idle") << false << false << 0;
    }
    void klickNurBeimZuhoeren()
    {
        QFETCH(bool, aufnahme);
        QFETCH(bool, verarbeitung);
        QFETCH(int, klicks);
        // Also covers a click before any handler is set, which must not call an empty function.
        m_overlay->pilleGeklickt(); // no handler yet: nothing happens
        int geklickt = 0;
        m_overlay->setBeimKlick([&] { ++geklickt; });
        m_overlay->pilleSetzen(aufnahme, verarbeitung);
        // No ablaufen() needed: the click is judged by the overlay's state, which pilleSetzen()
        // updates immediately.
        m_overlay->pilleGeklickt();
        QCOMPARE(geklickt, klicks);
    }

    void liveModusUndPille()
    {
        m_overlay->pilleSetzen(true, false);
        m_anzeige->setLiveText(true);
        ablaufen();
        // The pill is part of the live view here; stacked on top it would give 96 + 50 = 146.
        QCOMPARE(m_schwebefenster->rahmen.height(), 96);
        m_overlay->pilleSetzen(false, false);
        ablaufen();
        QVERIFY(m_schwebefenster->sichtbar); // live mode keeps it up
        // Without a listening pill or a hint button there is nothing to click, so the window stops
        // taking the mouse.
        QCOMPARE(m_schwebefenster->maus, false);
        m_anzeige->setLiveText(false);
        // Checked without ablaufen(), as hiding must not wait for the deferred resize.
        QVERIFY(!m_schwebefenster->sichtbar);
        QCOMPARE(m_panels, 1);
    }
};

// A QCoreApplication is enough: the window is a fake, and timers and deferred calls need only an
// event loop.
QTEST_GUILESS_MAIN(TestLiveOverlay)
#include "tst_liveoverlay.moc"
