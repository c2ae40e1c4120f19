/*
 * Checks how the identifier of an application leads to a dictation mode, first with the plain list
 * rules of AppModusRegeln, then along the whole path through AppModus: assignments stored as
 * settings, custom modes held by EigeneModiSpeicher, and the application in front as the desktop
 * reports it. Settings, keyring and desktop are fakes. They are rebuilt or filled within each
 * test, so no test depends on what another one stored. Slots ending in _data supply rows, and the
 * slot of the same name runs once per row. Several tests also read the fake keyring's call record,
 * because choosing a mode has to work from memory.
 */
#include "EinstellungenMitFakes.h"
#include "core/AppSettings.h"
#include "core/JsonListe.h"
#include "core/Schluesselbund.h"
#include "core/Text.h"
#include "modes/AppModus.h"
#include "modes/AppModusRegeln.h"
#include "modes/EigeneModiSpeicher.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <optional>

namespace {

// Fixed ids, because eigeneModi() builds its list anew on each call: a row naming "eigen:" plus
// this id in wahl_data() must still match the list that wahl() creates later.
const QUuid eigenId = QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555"));
const QUuid leerId = QUuid::fromString(QStringLiteral("99999999-2222-4333-8444-555555555555"));

// One usable mode and one whose instruction is only blanks. The blanks and line break around the
// first instruction are deliberate: tests compare it whole, so trimming on the way would show.
// Callers that save to the keyring take only first(), since a list holding a blank instruction is
// refused.
QList<EigenerModus> eigeneModi()
{
    EigenerModus kurz;
    kurz.id = eigenId;
    kurz.name = QStringLiteral("Kurz");
    kurz.anweisung = QStringLiteral("  Fasse kurz zusammen.\n");
    EigenerModus leer;
    leer.id = leerId;
    leer.name = QStringLiteral("Leer");
    leer.anweisung = QStringLiteral("   ");
    return {kurz, leer};
}

// Builds an assignment and leaves its id at the default of the struct. Two calls for the same
// appId therefore stand for two separate entries, which setzen() relies on; a test that needs the
// same entry copies it instead.
AppModusZuordnung z(const QString& appId, const QString& modus = QStringLiteral("plus"), const QString& appName = {})
{
    AppModusZuordnung zuordnung;
    zuordnung.appId = appId;
    zuordnung.appName = appName.isEmpty() ? appId : appName;
    zuordnung.modus = modus;
    return zuordnung;
}

// Flattens a list to texts such as "b=emoji", so that one comparison covers both order and
// content. Ids and app names are not included; where they matter, a test checks them separately.
QStringList bundles(const QList<AppModusZuordnung>& liste)
{
    QStringList b;
    for (const auto& eintrag : liste)
        b << eintrag.appId + QLatin1Char('=') + eintrag.modus;
    return b;
}

} // namespace

// The fakes used below (m_speicher, m_schluesselbund, m_geheimnisse) are inherited from
// EinstellungenMitFakes. QObject has to stay the first base class, as moc requires.
class TestAppModus : public QObject, public EinstellungenMitFakes {
    Q_OBJECT

    std::unique_ptr<EigeneModiSpeicher> m_eigene;

private Q_SLOTS:
    // Qt Test calls this before each test function, and again before each data row.
    void init()
    {
        // The store was built on the keyring object that is about to be replaced, so it goes
        // first.
        m_eigene.reset();
        // Made anew for each test: the keyring's end waits for reads of the last test still running.
        speicherFrisch();
        m_eigene = std::make_unique<EigeneModiSpeicher>(*m_schluesselbund);
        QCoro::waitFor(m_eigene->vorladen()); // as at the start of the program
        // Preloading reads the keyring. Without clearing the record, the tests that expect an
        // empty call list would see those reads.
        m_geheimnisse->aufrufeVergessen();
    }

    void zuordnung_data()
    {
        QTest::addColumn<std::optional<QString>>("bundle");
        QTest::addColumn<QString>("erwartet"); // appName of the match, empty for none
        QTest::newRow("found") << std::optional(QStringLiteral("org.kde.kate")) << QStringLiteral("Kate");
        QTest::newRow("first of two for one app")
            << std::optional(QStringLiteral("firefox")) << QStringLiteral("Firefox 1");
        QTest::newRow("case-sensitive") << std::optional(QStringLiteral("Firefox")) << QString();
        QTest::newRow("absent") << std::optional<QString>() << QString();
        QTest::newRow("empty never matches") << std::optional(QString()) << QString();
        QTest::newRow("unknown") << std::optional(QStringLiteral("gedit")) << QString();
    }
    void zuordnung()
    {
        QFETCH(std::optional<QString>, bundle);
        QFETCH(QString, erwartet);
        // The first entry has an empty appId but the name "Leer". If an empty identifier were
        // matched by plain equality, the result would be "Leer" instead of no match.
        const QList<AppModusZuordnung> liste {z(QString(), QStringLiteral("emoji"), QStringLiteral("Leer")),
            z(QStringLiteral("org.kde.kate"), QStringLiteral("plus"), QStringLiteral("Kate")),
            z(QStringLiteral("firefox"), QStringLiteral("emoji"), QStringLiteral("Firefox 1")),
            z(QStringLiteral("firefox"), QStringLiteral("normal"), QStringLiteral("Firefox 2"))};
        const auto treffer = AppModusRegeln::zuordnung(bundle, liste);
        // The name is compared because it is what tells the two firefox entries apart: "Firefox 1"
        // proves that the earlier one wins.
        QCOMPARE(treffer ? treffer->appName : QString(), erwartet);
    }

    void wahl_data()
    {
        QTest::addColumn<QString>("modus");
        QTest::addColumn<ModusWahl>("erwartet");
        // This is also the fallback: the rows below that cannot be resolved to a mode expect
        // exactly this value, including its display name. The middle field is the custom
        // instruction and stays empty for built-in modes.
        const ModusWahl plus {Mode::plus, std::nullopt, QStringLiteral("Velo Plus")};
        QTest::newRow("plus") << QStringLiteral("plus") << plus;
        QTest::newRow("normal") << QStringLiteral("normal")
                                << ModusWahl {Mode::normal, std::nullopt, QStringLiteral("Velo")};
        QTest::newRow("aufmass") << QStringLiteral("aufmass")
                                 << ModusWahl {Mode::aufmass, std::nullopt, QStringLiteral("Aufmaß")};
        QTest::newRow("emoji") << QStringLiteral("emoji")
                               << ModusWahl {Mode::emoji, std::nullopt, QStringLiteral("Emoji Mode")};
        QTest::newRow("polnisch") << QStringLiteral("polnisch")
                                  << ModusWahl {Mode::polnisch, std::nullopt, QStringLiteral("Polnisch")};
        QTest::newRow("bare eigen") << QStringLiteral("eigen") << plus;
        QTest::newRow("eigen: not a UUID") << QStringLiteral("eigen:kurz") << plus;
        QTest::newRow("eigen: empty") << QStringLiteral("eigen:") << plus;
        QTest::newRow("unknown word") << QStringLiteral("Plus") << plus;
        QTest::newRow("empty") << QString() << plus;
        const ModusWahl kurz {Mode::eigen, QStringLiteral("  Fasse kurz zusammen.\n"), QStringLiteral("Kurz")};
        QTest::newRow("custom mode, instruction untrimmed")
            << QStringLiteral("eigen:") + Text::uuidText(eigenId) << kurz;
        QTest::newRow("custom mode, lower-case id")
            << QStringLiteral("eigen:") + Text::uuidText(eigenId).toLower() << kurz;
        // This id is in the list, but its instruction is three blanks, so the mode counts as
        // unusable and the choice falls back like that of a deleted one.
        QTest::newRow("custom mode with blank instruction")
            << QStringLiteral("eigen:") + Text::uuidText(leerId) << plus;
        QTest::newRow("deleted custom mode") << QStringLiteral("eigen:") + Text::uuidText(QUuid::createUuid()) << plus;
    }
    void wahl()
    {
        QFETCH(QString, modus);
        QFETCH(ModusWahl, erwartet);
        QCOMPARE(AppModusRegeln::wahl(modus, eigeneModi()), erwartet);
    }

    void setzen_data()
    {
        // A case number instead of the entry itself, because the ids come into being with the list
        // in setzen(), and some cases need an entry that shares one of them.
        QTest::addColumn<int>("fall");
        QTest::addColumn<QStringList>("erwartet");
        QTest::newRow("new app appended") << 0 << QStringList {"a=plus", "b=emoji", "c=plus", "d=aufmass"};
        QTest::newRow("same id replaced in place") << 1 << QStringList {"a=plus", "b=polnisch", "c=plus"};
        // The list starts as a, b, c. The new entry names app b under another id, so the old b
        // goes and the new one is appended, which gives a, c, b.
        QTest::newRow("new id for existing app: old removed, new at the end")
            << 2 << QStringList {"a=plus", "c=plus", "b=normal"};
        // Starts as x=plus, a=plus, x=normal. The first x is changed to emoji in place, and the
        // second x is dropped because one app keeps one entry.
        QTest::newRow("hand-edited duplicates: the other is removed") << 3 << QStringList {"x=emoji", "a=plus"};
    }
    void setzen()
    {
        QFETCH(int, fall);
        QFETCH(QStringList, erwartet);
        QList<AppModusZuordnung> liste {
            z(QStringLiteral("a")), z(QStringLiteral("b"), QStringLiteral("emoji")), z(QStringLiteral("c"))};
        AppModusZuordnung neu;
        switch (fall) {
        case 0:
            neu = z(QStringLiteral("d"), QStringLiteral("aufmass"));
            break;
        case 1:
            // Copying keeps the id, which marks this as an edit of the existing entry and not as a
            // new one.
            neu = liste[1];
            neu.modus = QStringLiteral("polnisch");
            break;
        case 2:
            neu = z(QStringLiteral("b"), QStringLiteral("normal"));
            break;
        case 3:
            liste = {z(QStringLiteral("x")), z(QStringLiteral("a")), z(QStringLiteral("x"), QStringLiteral("normal"))};
            neu = liste[0];
            neu.modus = QStringLiteral("emoji");
            break;
        }
        const auto ergebnis = AppModusRegeln::setzen(neu, liste);
        QCOMPARE(bundles(ergebnis), erwartet);
        // bundles() leaves out id and name, so this makes sure the entry arrived complete.
        QVERIFY(ergebnis.contains(neu));
    }

    // When a custom mode is removed, its assignments stay in the list but fall back to plus. Here
    // a and d point to eigenId and change; b points to another custom mode and c to a built-in
    // one, so both stay.
    void ohneEigenen()
    {
        const QString anderer = QStringLiteral("eigen:") + Text::uuidText(leerId);
        const QList<AppModusZuordnung> liste {
            z(QStringLiteral("a"), QStringLiteral("eigen:") + Text::uuidText(eigenId)), z(QStringLiteral("b"), anderer),
            z(QStringLiteral("c"), QStringLiteral("emoji")),
            z(QStringLiteral("d"), QStringLiteral("eigen:") + Text::uuidText(eigenId).toLower())};
        const auto ergebnis = AppModusRegeln::ohneEigenen(eigenId, liste);
        QCOMPARE(bundles(ergebnis), QStringList({"a=plus", "b=" + anderer, "c=emoji", "d=plus"}));
        QCOMPARE(ergebnis[0].id, liste[0].id);
    }

    void festeModi()
    {
        // The order is part of the check, and the custom mode is not among the fixed ones. Both
        // sides become vectors so that QCOMPARE gets two values of one type.
        QCOMPARE(std::vector(AppModusRegeln::festeModi.begin(), AppModusRegeln::festeModi.end()),
            std::vector({Mode::plus, Mode::aufmass, Mode::emoji, Mode::polnisch, Mode::normal}));
    }

    void speichernUndLesen()
    {
        const QList<AppModusZuordnung> liste {
            z(QStringLiteral("org.kde.kate"), QStringLiteral("aufmass"), QStringLiteral("Kate")),
            z(QStringLiteral("firefox"), QStringLiteral("eigen:") + Text::uuidText(eigenId),
                QStringLiteral("Firefox „Nightly“"))};
        AppModus::speichern(*m_speicher, liste);
        // Looks at the raw bytes too, because a round trip alone would still pass if a key were
        // renamed in both writer and reader, while lists already stored became unreadable. Note
        // that appId is stored as "bundleID".
        const auto daten = m_speicher->alsBytes(SettingsKey::appModi);
        QVERIFY(daten);
        const QJsonArray json = QJsonDocument::fromJson(*daten).array();
        QCOMPARE(json.size(), 2);
        QCOMPARE(json[0].toObject().value(QStringLiteral("bundleID")).toString(), QStringLiteral("org.kde.kate"));
        QCOMPARE(json[0].toObject().value(QStringLiteral("id")).toString(), Text::uuidText(liste[0].id));
        QCOMPARE(AppModus::zuordnungen(*m_speicher), liste);
    }

    void ungueltigeDaten_data()
    {
        QTest::addColumn<EinstellungsWert>("gespeichert");
        QTest::newRow("absent") << EinstellungsWert();
        QTest::newRow("broken JSON") << EinstellungsWert(QByteArray("[{"));
        QTest::newRow("object, not array") << EinstellungsWert(QByteArray("{}"));
        QTest::newRow("entry without modus") << EinstellungsWert(
            QByteArray("[{\"id\":\"11111111-2222-4333-8444-555555555555\",\"bundleID\":\"a\",\"appName\":\"A\"}]"));
        // The content would be a complete, valid list giving "a" the emoji mode. Only the type is
        // wrong, so it must be treated as no list; otherwise the choice in ungueltigeDaten() would
        // be emoji and not plus.
        QTest::newRow("text instead of bytes")
            << EinstellungsWert(QStringLiteral("[{\"id\":\"11111111-2222-4333-8444-555555555555\",\"bundleID\":\"a\","
                                               "\"appName\":\"A\",\"modus\":\"emoji\"}]"));
    }
    void ungueltigeDaten()
    {
        QFETCH(EinstellungsWert, gespeichert);
        m_speicher->setzen(SettingsKey::appModi, gespeichert);
        QCOMPARE(AppModus::zuordnungen(*m_speicher), QList<AppModusZuordnung>());
        QCOMPARE(AppModus::wahl(*m_speicher, *m_eigene, QStringLiteral("a")).mode, Mode::plus);
    }

    void wahlLiestJedesMalNeu()
    {
        // The same call before and after saving shows that nothing is cached: the new assignment
        // counts at once, without any reload.
        QCOMPARE(AppModus::wahl(*m_speicher, *m_eigene, QStringLiteral("kate")).mode, Mode::plus);
        AppModus::speichern(*m_speicher, {z(QStringLiteral("kate"), QStringLiteral("normal"))});
        QCOMPARE(AppModus::wahl(*m_speicher, *m_eigene, QStringLiteral("kate")),
            (ModusWahl {Mode::normal, std::nullopt, QStringLiteral("Velo")}));
        // Choosing never asks the keyring.
        QCOMPARE(m_geheimnisse->aufrufe(), QStringList());
    }

    void wahlEigenerModus()
    {
        QVERIFY(QCoro::waitFor(m_eigene->sichern({eigeneModi().first()})));
        AppModus::speichern(
            *m_speicher, {z(QStringLiteral("kate"), QStringLiteral("eigen:") + Text::uuidText(eigenId))});
        m_geheimnisse->aufrufeVergessen();
        const ModusWahl wahl = AppModus::wahl(*m_speicher, *m_eigene, QStringLiteral("kate"));
        QCOMPARE(wahl.mode, Mode::eigen);
        QCOMPARE(wahl.name, QStringLiteral("Kurz"));
        QCOMPARE(wahl.eigeneAnweisung, QStringLiteral("  Fasse kurz zusammen.\n"));
        // A push-to-talk key never waits on the keyring: the modes are known in memory.
        QCOMPARE(m_geheimnisse->aufrufe(), QStringList());
    }

    // Modes stored before the start (by an earlier run) are loaded in the background.
    void eigeneModiVorgeladen()
    {
        // Puts the stored form into the fake directly, past m_eigene, which has already loaded an
        // empty keyring in init(). Only the second vorladen() below makes the mode known.
        const QByteArray gespeichert = JsonListe::schreiben(QList<EigenerModus> {eigeneModi().first()});
        m_geheimnisse->setItem(SchluesselbundDienst::eigeneModi, gespeichert);
        QCoro::waitFor(m_eigene->vorladen());
        AppModus::speichern(
            *m_speicher, {z(QStringLiteral("kate"), QStringLiteral("eigen:") + Text::uuidText(eigenId))});
        QCOMPARE(AppModus::wahl(*m_speicher, *m_eigene, QStringLiteral("kate")).mode, Mode::eigen);
    }

    void wahlFuerVorderste_data()
    {
        QTest::addColumn<std::optional<FokussierteAnwendung>>("vorne");
        QTest::addColumn<Mode>("erwartet");
        QTest::newRow("assigned app") << std::optional(FokussierteAnwendung {42, QStringLiteral("org.kde.kate")})
                                      << Mode::emoji;
        QTest::newRow("other app") << std::optional(FokussierteAnwendung {43, QStringLiteral("gedit")}) << Mode::plus;
        QTest::newRow("no identifier") << std::optional(FokussierteAnwendung {44, QString()}) << Mode::plus;
        QTest::newRow("nothing in front") << std::optional<FokussierteAnwendung>() << Mode::plus;
    }
    void wahlFuerVorderste()
    {
        QFETCH(std::optional<FokussierteAnwendung>, vorne);
        QFETCH(Mode, erwartet);
        // A stored entry with an empty identifier must not catch apps without one.
        AppModus::speichern(*m_speicher,
            {z(QStringLiteral("org.kde.kate"), QStringLiteral("emoji")), z(QString(), QStringLiteral("aufmass"))});
        FakeDesktop desktop;
        // An entry with an empty identifier is stored as aufmass, so the rows without an
        // identifier or without any application would show aufmass instead of plus if it matched.
        desktop.setFokussiert(vorne);
        QCOMPARE(AppModus::wahlFuerVorderste(*m_speicher, *m_eigene, desktop).mode, erwartet);
    }
};

// Runs with a QCoreApplication: waiting on coroutines needs an event loop, but no display is
// required.
QTEST_GUILESS_MAIN(TestAppModus)
#include "tst_appmodus.moc"
