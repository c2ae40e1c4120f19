// Suggested words: how the pending list grows and forgets, what the overlay offers, and
// what taking and rejecting a word store; on a fake settings store.
#include "EinstellungenMitFakes.h"
#include "core/AppSettings.h"
#include "core/HinweisAnzeige.h"
#include "core/Schluesselbund.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"
#include "vocabulary/WortVorschlaege.h"
#include "vocabulary/WortlistenSync.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// One recorded call of the hint interface. The callback is stored as well, so a test can press the
// overlay's button later by calling it.
struct Gezeigt {
    OverlayHinweis hinweis;
    std::chrono::milliseconds dauer;
    std::function<void()> beiAktion;
};

// Stands in for the overlay: it shows nothing, runs no callback itself and appends every hint in
// call order. So gezeigt[0] is the first hint of a test, and an unchanged size proves that no
// further one was given.
class FakeHinweise final : public HinweisAnzeige {
public:
    void hinweis(const OverlayHinweis& h, std::chrono::milliseconds dauer, std::function<void()> beiAktion) override
    {
        gezeigt.append({h, dauer, std::move(beiAktion)});
    }
    QList<Gezeigt> gezeigt;
};

} // namespace

// QObject has to stay the first base, because moc requires that under multiple inheritance. The
// store and the settings the tests use come from the second base.
class TestWortVorschlaege : public QObject, public EinstellungenMitFakes {
    Q_OBJECT

    std::unique_ptr<FakeHinweise> m_hinweise;
    // Calls the hint object long after construction, so it must not outlive it. Declared after
    // m_hinweise, it is also destroyed before it.
    std::unique_ptr<WortVorschlaege> m_vorschlaege;

    // Reads the list straight from the store, past m_vorschlaege. Comparing it with liste()
    // therefore shows that the object and the store agree.
    QStringList gespeichert() const { return WortVorschlagSpeicher::gespeichert(*m_speicher); }

private Q_SLOTS:
    // Qt Test runs this before every test function and again for every data row, so no pending
    // word, rejection or hint carries over from one case to the next.
    void init()
    {
        einstellungenFrisch();
        // The starting word list that the expected "Aufmaß, Zarge, Meyer" further down builds on.
        m_settings->setVocabulary(QStringLiteral("Aufmaß, Zarge"));
        m_hinweise = std::make_unique<FakeHinweise>();
        m_vorschlaege = std::make_unique<WortVorschlaege>(*m_speicher, *m_settings, *m_hinweise);
    }
    void cleanup()
    {
        // The user goes first, then what it was built on: the suggestions before the settings and
        // the store. The fake hints may stay, since init() replaces them when nothing refers to
        // them any more.
        m_vorschlaege.reset();
        m_settings.reset();
        m_speicher.reset();
    }

    void vereinigen_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("ergebnis");
        QTest::newRow("word added") << QStringLiteral("Aufmaß, Zarge") << QStringLiteral("Meyer")
                                    << QStringLiteral("Aufmaß, Zarge, Meyer");
        // The first list is trimmed and its empty entries dropped, leaving "Zarge" and "aufmaß".
        // From the second, "Aufmaß" and "ZARGE" match these regardless of case, so only "Laibung"
        // is appended.
        QTest::newRow("first spelling wins, order kept")
            << QStringLiteral(" Zarge ,aufmaß,,") << QStringLiteral("Aufmaß, Laibung, ZARGE")
            << QStringLiteral("Zarge, aufmaß, Laibung");
        QTest::newRow("both empty") << QString() << QStringLiteral(" , ") << QString();
        QTest::newRow("line breaks trimmed")
            << QStringLiteral("Bad\n") << QStringLiteral("\nKüche") << QStringLiteral("Bad, Küche");
    }
    void vereinigen()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, ergebnis);
        QCOMPARE(WortlistenSync::vereinigen(a, b), ergebnis);
    }

    // What the pending list takes, and what it refuses.
    void hinzufuegen_data()
    {
        // "neu" holds the words offered, "zu" the pending list they are added to, "verworfen" the
        // rejected words, and "wortliste" the vocabulary as comma-separated text.
        QTest::addColumn<QStringList>("neu");
        QTest::addColumn<QStringList>("zu");
        QTest::addColumn<QStringList>("verworfen");
        QTest::addColumn<QString>("wortliste");
        QTest::addColumn<QStringList>("ergebnis");
        const QStringList leer;
        QTest::newRow("new words appended")
            << QStringList {QStringLiteral("Meyer"), QStringLiteral("Ostkamp")}
            << QStringList {QStringLiteral("Laibung")} << leer << QString()
            << QStringList {QStringLiteral("Laibung"), QStringLiteral("Meyer"), QStringLiteral("Ostkamp")};
        QTest::newRow("in the word list in other case")
            << QStringList {QStringLiteral("Meyer")} << leer << leer << QStringLiteral("Zarge, meyer") << leer;
        QTest::newRow("rejected before") << QStringList {QStringLiteral("Meyer")} << leer
                                         << QStringList {QStringLiteral("MEYER")} << QString() << leer;
        // The pending spelling stays: "meyer" neither adds a second entry nor replaces "Meyer".
        QTest::newRow("already pending") << QStringList {QStringLiteral("meyer")}
                                         << QStringList {QStringLiteral("Meyer")} << leer << QString()
                                         << QStringList {QStringLiteral("Meyer")};
        QStringList zehn;
        for (int i = 1; i <= 10; ++i)
            zehn << QStringLiteral("Wort%1").arg(i);
        // The list holds ten words at most. With Wort1 to Wort10 pending, adding "Neu" drops Wort1
        // from the front and leaves Wort2 to Wort10 followed by "Neu".
        QTest::newRow("eleventh pushes out the oldest")
            << QStringList {QStringLiteral("Neu")} << zehn << leer << QString()
            << zehn.mid(1) + QStringList {QStringLiteral("Neu")};
        QTest::newRow("empty word") << QStringList {QString()} << leer << leer << QString() << leer;
    }
    void hinzufuegen()
    {
        QFETCH(QStringList, neu);
        QFETCH(QStringList, zu);
        QFETCH(QStringList, verworfen);
        QFETCH(QString, wortliste);
        QFETCH(QStringList, ergebnis);
        QCOMPARE(WortVorschlagListe::hinzufuegen(neu, zu, verworfen, wortliste), ergebnis);
    }

    void neuerVorschlagImOverlay()
    {
        // The spy has to exist before the offer, as it records only signals emitted after its
        // creation.
        QSignalSpy liste(m_vorschlaege.get(), &WortVorschlaege::listeChanged);
        m_vorschlaege->anbieten({QStringLiteral("Meyer"), QStringLiteral("Ostkamp")});
        QCOMPARE(gespeichert(), (QStringList {QStringLiteral("Meyer"), QStringLiteral("Ostkamp")}));
        QCOMPARE(m_vorschlaege->liste(), gespeichert());
        // Two words were added in one call; the test requires a signal but leaves open how many.
        QVERIFY(liste.size() >= 1);
        // Only the first is offered in the overlay.
        QCOMPARE(m_hinweise->gezeigt.size(), 1);
        QCOMPARE(m_hinweise->gezeigt[0].hinweis,
            (OverlayHinweis {
                QStringLiteral("„Meyer“ zur Wortliste?"), QStringLiteral("list-add"), QStringLiteral("Übernehmen")}));
        QCOMPARE(m_hinweise->gezeigt[0].dauer, 8s);

        // Offered again: nothing new, no hint.
        m_vorschlaege->anbieten({QStringLiteral("Meyer")});
        QCOMPARE(m_hinweise->gezeigt.size(), 1);

        // The overlay's button takes it.
        m_hinweise->gezeigt[0].beiAktion();
        QCOMPARE(m_settings->vocabulary(), QStringLiteral("Aufmaß, Zarge, Meyer"));
        // Taking a word removes just that one from the pending list; "Ostkamp" keeps waiting.
        QCOMPARE(gespeichert(), QStringList {QStringLiteral("Ostkamp")});
        QCOMPARE(m_vorschlaege->liste(), gespeichert());
        // The second hint is the confirmation for "Meyer". The remaining "Ostkamp" is not offered
        // in its place.
        QCOMPARE(m_hinweise->gezeigt.size(), 2);
        QCOMPARE(m_hinweise->gezeigt[1].hinweis,
            (OverlayHinweis {
                QStringLiteral("„Meyer“ steht jetzt in der Wortliste"), QStringLiteral("emblem-ok"), std::nullopt}));
        QCOMPARE(m_hinweise->gezeigt[1].dauer, 2s);
        // A hint without a button label also comes without a callback, so there is nothing to call
        // here.
        QVERIFY(!m_hinweise->gezeigt[1].beiAktion);

        // Now in the word list: never proposed again.
        m_vorschlaege->anbieten({QStringLiteral("meyer")});
        QCOMPARE(gespeichert(), QStringList {QStringLiteral("Ostkamp")});
    }

    void nichtsNeuesKeinHinweis_data()
    {
        QTest::addColumn<QString>("wortliste");
        QTest::addColumn<QStringList>("verworfen");
        QTest::newRow("in the word list") << QStringLiteral("Zarge, meyer") << QStringList {};
        QTest::newRow("rejected") << QStringLiteral("Zarge") << QStringList {QStringLiteral("MEYER")};
    }
    void nichtsNeuesKeinHinweis()
    {
        QFETCH(QString, wortliste);
        QFETCH(QStringList, verworfen);
        // Both values are set after init() has built m_vorschlaege, so the rows pass only if an
        // offer is checked against the current word list and rejections, not those at
        // construction.
        m_settings->setVocabulary(wortliste);
        m_speicher->setzen(SettingsKey::wortVorschlaegeVerworfen, verworfen);
        m_vorschlaege->anbieten({QStringLiteral("Meyer")});
        QVERIFY(gespeichert().isEmpty());
        QVERIFY(m_hinweise->gezeigt.isEmpty());
    }

    void verwerfenMerktSichDasWort()
    {
        m_vorschlaege->anbieten({QStringLiteral("Meyer"), QStringLiteral("Ostkamp")});
        m_vorschlaege->verwerfen(QStringLiteral("Meyer"));
        QCOMPARE(m_vorschlaege->liste(), QStringList {QStringLiteral("Ostkamp")});
        m_vorschlaege->anbieten({QStringLiteral("Meyer")});
        // The rejected word is refused on a new offer, while the other pending word is untouched.
        QCOMPARE(gespeichert(), QStringList {QStringLiteral("Ostkamp")});
        // The fifty most recent rejections are remembered.
        for (int i = 1; i <= 50; ++i)
            WortVorschlagSpeicher::verwerfen(*m_speicher, QStringLiteral("Wort%1").arg(i));
        const QStringList verworfen = m_speicher->alsListe(SettingsKey::wortVorschlaegeVerworfen).value();
        // "Meyer" was rejected first, so with Wort1 to Wort50 there were 51 rejections. The oldest
        // falls out, which leaves 50 entries starting at Wort1.
        QCOMPARE(verworfen.size(), 50);
        QCOMPARE(verworfen.first(), QStringLiteral("Wort1"));
        m_vorschlaege->anbieten({QStringLiteral("Meyer")});
        // No longer among the remembered rejections, "Meyer" is accepted again and goes to the end
        // of the list.
        QCOMPARE(gespeichert(), (QStringList {QStringLiteral("Ostkamp"), QStringLiteral("Meyer")}));
    }

    void schalter_data()
    {
        QTest::addColumn<EinstellungsWert>("wert");
        QTest::addColumn<bool>("an");
        // Learning is on by default; in these rows only a stored boolean false turns it off.
        QTest::newRow("unset") << EinstellungsWert {} << true;
        QTest::newRow("off") << EinstellungsWert {false} << false;
        QTest::newRow("on") << EinstellungsWert {true} << true;
        // Text is not interpreted: even "nein" counts as no valid value and gives the default.
        QTest::newRow("not a boolean") << EinstellungsWert {QStringLiteral("nein")} << true;
    }
    void schalter()
    {
        QFETCH(EinstellungsWert, wert);
        QFETCH(bool, an);
        // Written to the store directly, because a value of the wrong type is part of what the
        // getter has to cope with.
        m_speicher->setzen(SettingsKey::korrekturenLernen, wert);
        QCOMPARE(m_settings->korrekturenLernen(), an);
    }

    // An edit of the stored list elsewhere (the overview, the settings file) shows at once.
    void folgtDerGespeichertenListe()
    {
        QSignalSpy liste(m_vorschlaege.get(), &WortVorschlaege::listeChanged);
        m_speicher->setzen(SettingsKey::wortVorschlaege, QStringList {QStringLiteral("Laibung")});
        QCOMPARE(m_vorschlaege->liste(), QStringList {QStringLiteral("Laibung")});
        // Checked without running an event loop, so the change must be reported within setzen()
        // itself, and exactly once.
        QCOMPARE(liste.size(), 1);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestWortVorschlaege)
#include "tst_wortvorschlaege.moc"
