// The recognition on this computer with scripted decoders: speech split at pauses, the
// first stretch heard again once the decoder knows the microphone, and the model pool
// with its keep time.
#include "recognition/GeraeteErkennung.h"
#include "recognition/Modellvorrat.h"
#include "recognition/Pausensegmente.h"

#include <QTest>
#include <atomic>

using namespace std::chrono_literals;

namespace {

// Speech while a sample is non-zero; the hypothesis is what the test says it is.
class SkriptDekoder final : public Dekoder {
public:
    void anfangen() override
    {
        m_sprache = false;
        ++anfaenge;
    }
    void hoeren(const std::int16_t* proben, size_t anzahl, bool ganz) override
    {
        if (ganz)
            ganzGehoert += int(anzahl);
        for (size_t i = 0; i < anzahl; ++i)
            m_sprache = proben[i] != 0;
    }
    bool sprichtGerade() const override { return m_sprache; }
    QString hypothese() const override { return hyp; }
    void beenden() override { ++enden; }
    int bekannteWoerter(const QStringList&) const override { return 0; }

    QString hyp;
    int anfaenge = 0;
    int enden = 0;
    int ganzGehoert = 0;

private:
    bool m_sprache = false;
};

class ZaehlendeModelle final : public Sprachmodelle {
public:
    bool vorhanden(const QString& locale) const override { return locale == QStringLiteral("de-DE"); }
    QString modellOrdner(const QString& locale) const override { return QStringLiteral("~/modelle/") + locale; }
    std::unique_ptr<Dekoder> laden(const QString& locale) override
    {
        if (!vorhanden(locale))
            return nullptr;
        ++ladungen;
        return std::make_unique<SkriptDekoder>();
    }
    AudioFormat eingabeFormat() const override { return {16000, 1}; }
    std::unique_ptr<AudioKonverter> konverter(const AudioFormat&, const AudioFormat&) override { return nullptr; }
    std::expected<std::unique_ptr<AudioLesedatei>, Fehler> oeffnen(const QString&) override
    {
        return std::unexpected(Fehler(QStringLiteral("keine Datei")));
    }

    std::atomic<int> ladungen = 0;
};

std::vector<std::int16_t> stueck(bool sprache)
{
    return std::vector<std::int16_t>(160, sprache ? 1000 : 0);
}

} // namespace

class TestGeraeteErkennung : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Volatile text while speaking, final text at the pause; the first stretch of a fresh
    // decoder is heard once more as a whole, later ones not.
    void pausenMachenEndgueltig()
    {
        SkriptDekoder dekoder;
        QList<ErkennungsErgebnis> ergebnisse;
        Pausensegmente segmente(dekoder, [&](ErkennungsErgebnis e) { ergebnisse << e; });
        const auto hoeren = [&](bool sprache) {
            const auto s = stueck(sprache);
            segmente.feed(s.data(), s.size());
        };
        dekoder.hyp = QStringLiteral("guten");
        hoeren(true);
        dekoder.hyp = QStringLiteral("guten tag");
        hoeren(true);
        hoeren(false);
        QCOMPARE(ergebnisse.size(), 3);
        QCOMPARE(ergebnisse[0].text, QStringLiteral("guten"));
        QVERIFY(!ergebnisse[0].endgueltig);
        QCOMPARE(ergebnisse[2].text, QStringLiteral("guten tag "));
        QVERIFY(ergebnisse[2].endgueltig);
        QCOMPARE(dekoder.ganzGehoert, 3 * 160); // the stretch with its pause, once more
        QVERIFY(dekoder.warm);

        dekoder.hyp = QStringLiteral("zarge");
        hoeren(true);
        segmente.ende();
        QCOMPARE(ergebnisse.last().text, QStringLiteral("zarge "));
        QVERIFY(ergebnisse.last().endgueltig);
        QCOMPARE(dekoder.ganzGehoert, 3 * 160);
    }

    // Silence alone is no result; an empty hypothesis after speech is an empty final.
    void stilleOhneErgebnis()
    {
        SkriptDekoder dekoder;
        dekoder.warm = true;
        QList<ErkennungsErgebnis> ergebnisse;
        Pausensegmente segmente(dekoder, [&](ErkennungsErgebnis e) { ergebnisse << e; });
        const auto s = stueck(false);
        segmente.feed(s.data(), s.size());
        segmente.ende();
        QVERIFY(ergebnisse.isEmpty());
        const auto laut = stueck(true);
        segmente.feed(laut.data(), laut.size());
        segmente.ende();
        QCOMPARE(ergebnisse.size(), 1);
        QCOMPARE(ergebnisse[0].text, QString());
        QVERIFY(ergebnisse[0].endgueltig);
    }

    // A decoder given back is handed out again without loading; one left unused for the
    // keep time is freed; a locale without a model loads nothing.
    void vorratBehaeltUndGibtFrei()
    {
        auto modelle = std::make_shared<ZaehlendeModelle>();
        auto vorrat = std::make_shared<Modellvorrat>(modelle, 200ms);
        std::unique_ptr<Dekoder> d = vorrat->nehmen(QStringLiteral("de-DE"));
        QVERIFY(d);
        vorrat->zurueck(QStringLiteral("de-DE"), std::move(d));
        d = vorrat->nehmen(QStringLiteral("de-DE"));
        QCOMPARE(modelle->ladungen.load(), 1);
        QCOMPARE(vorrat->belegung().geladen, 1);
        vorrat->zurueck(QStringLiteral("de-DE"), std::move(d));
        QTRY_COMPARE(vorrat->belegung().geladen, 0);
        QVERIFY(!vorrat->nehmen(QStringLiteral("xx-XX")));
    }

    // Loading ahead happens off the calling thread, once, however often it is asked.
    void vorladenEinmal()
    {
        auto modelle = std::make_shared<ZaehlendeModelle>();
        GeraeteErkennung erkennung(modelle, 1h);
        erkennung.vorladen(QStringLiteral("de-DE"));
        erkennung.vorladen(QStringLiteral("de-DE"));
        QTRY_COMPARE(erkennung.belegung().frei, 1);
        QCOMPARE(modelle->ladungen.load(), 1);
        QVERIFY(erkennung.streamErkenner(QStringLiteral("de-DE")));
        QVERIFY(!erkennung.streamErkenner(QStringLiteral("en-US")));
        QCOMPARE(erkennung.modellOrdner(QStringLiteral("de-DE")), QStringLiteral("~/modelle/de-DE"));
    }
};

QTEST_GUILESS_MAIN(TestGeraeteErkennung)
#include "tst_geraeteerkennung.moc"
