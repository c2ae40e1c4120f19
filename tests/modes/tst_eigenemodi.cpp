/*
 * Checks the custom modes a user writes: which ones may be saved, how the list travels to the
 * keyring and back as JSON, and which mode is the active one. EigeneModiSpeicher is driven in a
 * fixed cycle: vorladen() reads the keyring, bekannte() answers from memory, and sichern() writes
 * only if the list is valid and the stored one was read before. Much of the code guards that last
 * rule, because saving on top of a failed read would wipe out the user's modes. The fake keyring
 * lets tests plant raw data, make the next call fail, lock it and look at what was really written.
 */
#include "core/Mode.h"
#include "core/Schluesselbund.h"
#include "core/Text.h"
#include "modes/AktiverEigenerModusSpeicher.h"
#include "modes/EigeneModi.h"
#include "modes/EigeneModiSpeicher.h"
#include "platform/fake/FakeSecretItems.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <optional>

// Qt Test needs the type registered before it can be a column type. The macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(ModusWahl)

namespace {

// Id and symbol keep their defaults, so each call gives a mode with an id of its own, even for the
// same name.
EigenerModus modus(const QString& name, const QString& anweisung)
{
    EigenerModus m;
    m.name = name;
    m.anweisung = anweisung;
    return m;
}

// Repeats one character as a reader sees it. That character may take up several units of a
// QString, so the length of the result can be larger than anzahl.
QString zeichen(int anzahl, const QString& eines = QStringLiteral("a"))
{
    return eines.repeated(anzahl);
}

EigenerModus modusAus(const char* name, const char* anweisung)
{
    return modus(QString::fromUtf8(name), QString::fromUtf8(anweisung));
}

// A flag is two code points and four UTF-16 units; the accented e below is a letter plus a
// combining mark, two units. With them the tests show that limits count visible characters and not
// QString::size().
const QString flagge = QStringLiteral("🇩🇪");
const QString eMitAkzent = QStringLiteral("e\u0301");

} // namespace

// The members build on each other: the keyring uses the fake, the store uses the keyring. Declared
// in this order, they are destroyed in reverse, so none outlives what it is built on.
class TestEigeneModi : public QObject {
    Q_OBJECT

    FakeSecretItems m_geheimnisse;
    // Made anew for each test: its end waits for reads of the last test still running.
    std::optional<Schluesselbund> m_schluesselbund;
    std::unique_ptr<EigeneModiSpeicher> m_speicher;

    // What the keyring holds now, as the store reads it.
    QList<EigenerModus> geladen()
    {
        // Reads the keyring again, so the result is not just the list that sichern() left in
        // memory.
        QCoro::waitFor(m_speicher->vorladen());
        return m_speicher->bekannte();
    }
    // Writes past the store, which therefore knows nothing of the new data until its next load.
    // This is how tests plant broken or older lists.
    void speichernRoh(const QByteArray& json) { m_geheimnisse.setItem(SchluesselbundDienst::eigeneModi, json); }

private Q_SLOTS:
    void init()
    {
        // Taken down from the top: first the store, then the keyring, and only then is the fake
        // below them overwritten.
        m_speicher.reset();
        m_schluesselbund.reset();
        m_geheimnisse = FakeSecretItems();
        m_schluesselbund.emplace(m_geheimnisse);
        m_speicher = std::make_unique<EigeneModiSpeicher>(*m_schluesselbund);
        // Needed for more than realism: a store that has not loaded yet refuses to save, so nearly
        // all tests that call sichern() would fail without this.
        QCoro::waitFor(m_speicher->vorladen()); // as at the start of the program
    }

    void neuerModus()
    {
        const EigenerModus m;
        QVERIFY(!m.id.isNull());
        QCOMPARE(m.name, QString());
        QCOMPARE(m.symbol, QStringLiteral("wand.and.stars"));
        QCOMPARE(m.anweisung, QString());
        // The id is made per object and is not one shared default; otherwise two new modes could
        // not be told apart.
        QVERIFY(EigenerModus().id != m.id);
    }

    void sichernHinweis_data()
    {
        // Limits for a mode being edited: 10 characters for the name and 800 for the instruction,
        // both counted after trimming. An empty hint means the mode may be saved.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("anweisung");
        QTest::addColumn<std::optional<QString>>("hinweis");
        const auto keiner = std::optional<QString>();
        QTest::newRow("both missing") << QStringLiteral("   ") << QString()
                                      << std::optional(QStringLiteral("Name und Anweisung fehlen"));
        QTest::newRow("name missing") << QString() << QStringLiteral("x")
                                      << std::optional(QStringLiteral("Name fehlt"));
        QTest::newRow("instruction only breaks")
            << QStringLiteral("Kurz") << QStringLiteral("\n\n") << std::optional(QStringLiteral("Anweisung fehlt"));
        QTest::newRow("name 10") << zeichen(10) << QStringLiteral("x") << keiner;
        QTest::newRow("name 10 with blanks around")
            << QStringLiteral("  ") + zeichen(10) + QStringLiteral(" \n") << QStringLiteral("x") << keiner;
        QTest::newRow("name 11") << zeichen(11) << QStringLiteral("x")
                                 << std::optional(QStringLiteral("Name zu lang – höchstens 10 Zeichen"));
        // Ten flags are 40 UTF-16 units, so a check by QString::size() would reject this name
        // although the user sees ten characters.
        QTest::newRow("name of 10 flags") << zeichen(10, flagge) << QStringLiteral("x") << keiner;
        QTest::newRow("name of 10 accented e") << zeichen(10, eMitAkzent) << QStringLiteral("x") << keiner;
        QTest::newRow("name of 11 accented e") << zeichen(11, eMitAkzent) << QStringLiteral("x")
                                               << std::optional(QStringLiteral("Name zu lang – höchstens 10 Zeichen"));
        QTest::newRow("instruction 800") << QStringLiteral("N") << zeichen(800) << keiner;
        QTest::newRow("instruction 800 and blanks")
            << QStringLiteral("N") << QStringLiteral("  ") + zeichen(800) + QStringLiteral("  ") << keiner;
        QTest::newRow("instruction 801") << QStringLiteral("N") << zeichen(801)
                                         << std::optional(QStringLiteral("Anweisung zu lang – höchstens 800 Zeichen"));
        // Both texts are too long, but only the name is reported. Two missing texts, in contrast,
        // share one message.
        QTest::newRow("name checked before instruction")
            << zeichen(11) << zeichen(801) << std::optional(QStringLiteral("Name zu lang – höchstens 10 Zeichen"));
    }
    void sichernHinweis()
    {
        QFETCH(QString, name);
        QFETCH(QString, anweisung);
        QFETCH(std::optional<QString>, hinweis);
        QCOMPARE(modus(name, anweisung).sichernHinweis(), hinweis);
    }

    void istGueltig_data()
    {
        // Limits for a whole list: at most 8 entries, names up to 14 characters, instructions up
        // to 800, and no blank texts. The name limit is looser than the 10 of sichernHinweis(), so
        // a stored name of 14 does not block saving the list.
        QTest::addColumn<QList<EigenerModus>>("liste");
        QTest::addColumn<bool>("gueltig");
        const EigenerModus gut = modus(QStringLiteral("Gut"), QStringLiteral("Mach es gut."));
        QTest::newRow("empty") << QList<EigenerModus> {} << true;
        // Eight copies of one mode share an id, so equal ids do not make a list invalid.
        QTest::newRow("8 entries") << QList<EigenerModus>(8, gut) << true;
        QTest::newRow("9 entries") << QList<EigenerModus>(9, gut) << false;
        QTest::newRow("stored name of 14") << QList<EigenerModus> {modus(zeichen(14), QStringLiteral("x"))} << true;
        // One bad entry is enough to refuse the whole list, even next to a good one.
        QTest::newRow("name of 15") << QList<EigenerModus> {gut, modus(zeichen(15), QStringLiteral("x"))} << false;
        QTest::newRow("blank name") << QList<EigenerModus> {modus(QStringLiteral(" "), QStringLiteral("x"))} << false;
        QTest::newRow("blank instruction")
            << QList<EigenerModus> {modus(QStringLiteral("N"), QStringLiteral("\n"))} << false;
        QTest::newRow("instruction 801") << QList<EigenerModus> {modus(QStringLiteral("N"), zeichen(801))} << false;
    }
    void istGueltig()
    {
        QFETCH(QList<EigenerModus>, liste);
        QFETCH(bool, gueltig);
        // The static check and the save must agree. As init() leaves the keyring empty, an item is
        // there afterwards exactly when the list was accepted; that includes the empty list, which
        // is valid and written.
        QCOMPARE(EigeneModiSpeicher::istGueltig(liste), gueltig);
        QCOMPARE(QCoro::waitFor(m_speicher->sichern(liste)), gueltig);
        // An invalid list is never written.
        QCOMPARE(m_geheimnisse.item(SchluesselbundDienst::eigeneModi).has_value(), gueltig);
    }

    void speichernUndLaden()
    {
        EigenerModus a = modus(QStringLiteral("  Ruhig "), QStringLiteral(" Sachlich bleiben.\n"));
        // Twelve flags lie between the two name limits: too long for the edit check, yet fine for
        // the store. The instruction holds quotes, a backslash and angle brackets, which must
        // survive the JSON escaping.
        EigenerModus b = modus(zeichen(12, flagge), QStringLiteral("„Zitat“ & <Sonderzeichen> \\ \"x\""));
        b.symbol = QStringLiteral("leaf");
        QVERIFY(QCoro::waitFor(m_speicher->sichern({a, b})));
        // Stored values stay untrimmed; order is kept.
        QCOMPARE(geladen(), QList<EigenerModus>({a, b}));

        const auto json = QJsonDocument::fromJson(*m_geheimnisse.item(SchluesselbundDienst::eigeneModi));
        QVERIFY(json.isArray());
        const QJsonObject erstes = json.array().first().toObject();
        // QJsonObject returns its keys sorted, so this checks which keys exist and not the order
        // in which they were written.
        QCOMPARE(erstes.keys(),
            QStringList(
                {QStringLiteral("anweisung"), QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("symbol")}));
        // 32 hex digits and 4 dashes: the form without braces, since QUuid's default text would
        // have 38 characters.
        QCOMPARE(erstes.value(QStringLiteral("id")).toString().size(), 36);
        QCOMPARE(Text::uuid(erstes.value(QStringLiteral("id")).toString()), a.id);
    }

    void leereListe()
    {
        QVERIFY(QCoro::waitFor(m_speicher->sichern({modus(QStringLiteral("A"), QStringLiteral("x"))})));
        QVERIFY(QCoro::waitFor(m_speicher->sichern({})));
        // Deleting the last mode writes an empty array and does not remove the item.
        QCOMPARE(m_geheimnisse.item(SchluesselbundDienst::eigeneModi), QByteArray("[]"));
        QCOMPARE(geladen(), QList<EigenerModus>());
    }

    void speichernSchlaegtFehl()
    {
        QVERIFY(QCoro::waitFor(m_speicher->sichern({modus(QStringLiteral("A"), QStringLiteral("x"))})));
        const auto vorher = m_geheimnisse.item(SchluesselbundDienst::eigeneModi);
        // Placed after the first save, so that the failure hits only the second one.
        m_geheimnisse.failNext(SchluesselbundFehler::fehlgeschlagen);
        // Must be announced before the call that logs it. It also works as a check: Qt Test fails
        // the test if the message does not appear.
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("^Schlüsselbund: Schreiben fehlgeschlagen")));
        QVERIFY(!QCoro::waitFor(m_speicher->sichern({modus(QStringLiteral("B"), QStringLiteral("y"))})));
        QCOMPARE(m_geheimnisse.item(SchluesselbundDienst::eigeneModi), vorher);
    }

    // Read from a locked keyring the list is empty; a list built on that is not saved over
    // the stored one, also after unlocking, until the stored list has been read.
    void gesperrtGelesen()
    {
        const EigenerModus a = modus(QStringLiteral("A"), QStringLiteral("x"));
        QVERIFY(QCoro::waitFor(m_speicher->sichern({a})));
        const auto vorher = m_geheimnisse.item(SchluesselbundDienst::eigeneModi);
        m_geheimnisse.setGesperrt(true);
        // The failed read leaves an empty list in memory while mode A is still in the keyring.
        // This is the dangerous state: saving a list built on it would lose A.
        QCOMPARE(geladen(), QList<EigenerModus>());
        QVERIFY(m_speicher->gesperrt());

        m_geheimnisse.setGesperrt(false);
        const EigenerModus b = modus(QStringLiteral("B"), QStringLiteral("y"));
        // Refused although the keyring is open again, because b was put together without knowing
        // of A. The refused call reads the stored list itself, so bekannte() now holds A and the
        // next save, built on both, goes through.
        QVERIFY(!QCoro::waitFor(m_speicher->sichern({b})));
        QCOMPARE(m_geheimnisse.item(SchluesselbundDienst::eigeneModi), vorher);
        QCOMPARE(m_speicher->bekannte(), QList<EigenerModus>({a}));
        QVERIFY(!m_speicher->gesperrt());
        QVERIFY(QCoro::waitFor(m_speicher->sichern({a, b})));
        QCOMPARE(geladen(), QList<EigenerModus>({a, b}));
    }

    // Any load that did not read the stored list (the keyring unreachable, refusing, timed
    // out, the data unreadable) leaves the list incomplete: a list built on it is not saved
    // over the stored one, until a load succeeds. A missing item is a list of none.
    void unvollstaendigGeladen_data()
    {
        QTest::addColumn<int>("fehler"); // SchluesselbundFehler of the load; -1: none
        QTest::addColumn<QByteArray>("gespeichert"); // empty: nothing stored
        QTest::addColumn<bool>("vollstaendig");
        const QByteArray eins = "[{\"id\":\"6F0B6C1E-2C1B-4E7A-9C59-8C1F1D0C0A01\",\"name\":\"Eins\",\"symbol\":\"s\","
                                "\"anweisung\":\"x\"}]";
        QTest::newRow("unreachable") << int(SchluesselbundFehler::nichtErreichbar) << eins << false;
        QTest::newRow("failed") << int(SchluesselbundFehler::fehlgeschlagen) << eins << false;
        QTest::newRow("refused") << int(SchluesselbundFehler::abgelehnt) << eins << false;
        QTest::newRow("locked") << int(SchluesselbundFehler::gesperrt) << eins << false;
        QTest::newRow("broken JSON") << -1 << QByteArray("[{\"id\":") << false;
        // The byte 0xff cannot occur in UTF-8.
        QTest::newRow("no UTF-8") << -1 << QByteArray("[\xff]") << false;
        QTest::newRow("entry without a symbol")
            << -1 << QByteArray("[{\"name\":\"Eins\",\"anweisung\":\"x\"}]") << false;
        // An item that does not exist is a complete answer, so the first mode of a new user can be
        // saved. It differs from the rows above, where something is stored but could not be read.
        QTest::newRow("nothing stored yet") << -1 << QByteArray() << true;
        QTest::newRow("read") << -1 << eins << true;
    }
    void unvollstaendigGeladen()
    {
        QFETCH(int, fehler);
        QFETCH(QByteArray, gespeichert);
        QFETCH(bool, vollstaendig);
        if (!gespeichert.isEmpty())
            speichernRoh(gespeichert);
        // Set directly before the load, so that the failure falls on this read and is used up by
        // it.
        if (fehler >= 0)
            m_geheimnisse.failNext(SchluesselbundFehler(fehler));
        QCoro::waitFor(m_speicher->vorladen());
        QCOMPARE(m_speicher->vollstaendig(), vollstaendig);
        const auto vorher = m_geheimnisse.item(SchluesselbundDienst::eigeneModi);

        // Does what a settings page would do: take the known list and add one. After a failed load
        // the known list is empty, so the result would hold only "Neu" and replace "Eins".
        QList<EigenerModus> liste = m_speicher->bekannte();
        liste << modus(QStringLiteral("Neu"), QStringLiteral("y"));
        QCOMPARE(QCoro::waitFor(m_speicher->sichern(liste)), vollstaendig);
        if (!vollstaendig) {
            QCOMPARE(m_geheimnisse.item(SchluesselbundDienst::eigeneModi), vorher);
            // The refusal read the list again; once that worked, saving works too.
            if (fehler >= 0) {
                // The planned failure is used up, so the read inside sichern() worked. With broken
                // data a second read fails as well; those rows therefore check only that the
                // stored bytes stay untouched.
                QVERIFY(m_speicher->vollstaendig());
                liste = m_speicher->bekannte();
                // "Eins" has come back from the keyring, and adding "Neu" to it makes the two
                // entries found at the end.
                QCOMPARE(liste.size(), 1);
                liste << modus(QStringLiteral("Neu"), QStringLiteral("y"));
                QVERIFY(QCoro::waitFor(m_speicher->sichern(liste)));
                QCOMPARE(geladen().size(), 2);
            }
        }
    }

    // Before any load nothing is saved: the known list is not the stored one yet.
    void vorDemLadenNichtGespeichert()
    {
        speichernRoh(
            "[{\"id\":\"6F0B6C1E-2C1B-4E7A-9C59-8C1F1D0C0A01\",\"name\":\"Eins\",\"symbol\":\"s\",\"anweisung\":"
            "\"x\"}]");
        // A second store on the same keyring, because m_speicher has already loaded in init().
        EigeneModiSpeicher frisch(*m_schluesselbund);
        QVERIFY(!frisch.vollstaendig());
        // The refusal loads the list as a side effect, which is why frisch knows one mode right
        // after. The check through geladen() then shows that "Eins" was not overwritten.
        QVERIFY(!QCoro::waitFor(frisch.sichern({modus(QStringLiteral("Neu"), QStringLiteral("y"))})));
        QCOMPARE(frisch.bekannte().size(), 1);
        QCOMPARE(geladen().size(), 1);
    }

    void ladenGespeicherteDaten_data()
    {
        // Two kinds of fault are told apart. An entry of the right shape with a value out of
        // bounds is dropped alone, and the others keep their order. A missing key, a wrong type or
        // an unreadable id makes the whole list count as unreadable.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("namen");
        // One id in upper and one in lower case, as both spellings have to be read.
        const QByteArray id1 = "\"id\":\"6F0B6C1E-2C1B-4E7A-9C59-8C1F1D0C0A01\"";
        const QByteArray id2 = "\"id\":\"6f0b6c1e-2c1b-4e7a-9c59-8c1f1d0c0a02\"";
        // Joins the parts without escaping, so they must already be valid inside JSON; " \\n"
        // below reaches the parser as a blank and an escaped line break. The id is passed as a
        // whole key and value, which lets rows put in a faulty one.
        auto eintrag
            = [](const QByteArray& id, const QByteArray& name, const QByteArray& anweisung = "x") -> QByteArray {
            return "{" + id + ",\"name\":\"" + name + "\",\"symbol\":\"s\",\"anweisung\":\"" + anweisung + "\"}";
        };
        QTest::newRow("nothing stored") << QByteArray() << QStringList {};
        QTest::newRow("two entries") << "[" + eintrag(id1, "Eins") + "," + eintrag(id2, "Zwei") + "]"
                                     << QStringList {QStringLiteral("Eins"), QStringLiteral("Zwei")};
        // The second name has 15 characters, one over the limit. The first and third share an id
        // and both stay, so loading does not remove duplicates.
        QTest::newRow("name of 15 dropped, others in order")
            << "[" + eintrag(id1, "Eins") + "," + eintrag(id2, "aaaaaaaaaaaaaaa") + "," + eintrag(id1, "Drei") + "]"
            << QStringList {QStringLiteral("Eins"), QStringLiteral("Drei")};
        QTest::newRow("name of 14 kept") << "[" + eintrag(id1, "aaaaaaaaaaaaaa") + "]"
                                         << QStringList {QStringLiteral("aaaaaaaaaaaaaa")};
        QTest::newRow("blank instruction dropped") << "[" + eintrag(id1, "Eins", " \\n") + "," + eintrag(id2, "Zwei")
                + "]" << QStringList {QStringLiteral("Zwei")};
        QTest::newRow("missing symbol: nothing")
            << "[" + eintrag(id1, "Eins") + ",{" + id2 + ",\"name\":\"Zwei\",\"anweisung\":\"x\"}]" << QStringList {};
        QTest::newRow("number as name: nothing")
            << "[{" + id1 + ",\"name\":3,\"symbol\":\"s\",\"anweisung\":\"x\"}]" << QStringList {};
        QTest::newRow("id not a UUID: nothing") << "[" + eintrag("\"id\":\"abc\"", "Eins") + "]" << QStringList {};
        // QUuid itself would accept braces; the stored form is stricter.
        QTest::newRow("id in braces: nothing")
            << "[" + eintrag("\"id\":\"{6F0B6C1E-2C1B-4E7A-9C59-8C1F1D0C0A01}\"", "Eins") + "]" << QStringList {};
        QTest::newRow("extra key ignored")
            << "[{" + id1 + ",\"name\":\"Eins\",\"symbol\":\"s\",\"anweisung\":\"x\",\"farbe\":\"rot\"}]"
            << QStringList {QStringLiteral("Eins")};
        QTest::newRow("not an array") << QByteArray("{\"name\":\"Eins\"}") << QStringList {};
        QTest::newRow("broken JSON") << QByteArray("[{\"id\":") << QStringList {};
        QTest::newRow("not UTF-8") << QByteArray("[\xff]") << QStringList {};
        // Builds M1 to M9, with a comma after each of the first eight and the closing bracket
        // after the ninth. Loading cuts the list to 8, while saving nine is refused.
        QByteArray neun = "[";
        for (int i = 1; i <= 9; ++i)
            neun += eintrag(id1, "M" + QByteArray::number(i)) + (i < 9 ? "," : "]");
        QTest::newRow("nine valid: first eight")
            << neun
            << QStringList {QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3"), QStringLiteral("M4"),
                   QStringLiteral("M5"), QStringLiteral("M6"), QStringLiteral("M7"), QStringLiteral("M8")};
    }
    void ladenGespeicherteDaten()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, namen);
        // Only the row "nothing stored" has a null array; there the item stays missing instead of
        // being written empty.
        if (!json.isNull())
            speichernRoh(json);
        QStringList gelesen;
        for (const EigenerModus& m : geladen())
            gelesen << m.name;
        QCOMPARE(gelesen, namen);
    }

    void aktiver_data()
    {
        QTest::addColumn<int>("gemerkt"); // index into the list, -1 none, 99 an id that is gone
        QTest::addColumn<int>("anzahl");
        QTest::addColumn<int>("erwartet"); // index, -1 none
        QTest::newRow("no id: first") << -1 << 3 << 0;
        QTest::newRow("remembered") << 2 << 3 << 2;
        QTest::newRow("id gone: first") << 99 << 3 << 0;
        QTest::newRow("empty list") << -1 << 0 << -1;
        QTest::newRow("empty list with id") << 99 << 0 << -1;
    }
    void aktiver()
    {
        QFETCH(int, gemerkt);
        QFETCH(int, anzahl);
        QFETCH(int, erwartet);
        QList<EigenerModus> liste;
        for (int i = 0; i < anzahl; ++i)
            liste << modus(QString::number(i), QStringLiteral("x"));
        std::optional<QUuid> id;
        // A freshly made id is in no list, just like that of a mode deleted after it was chosen.
        if (gemerkt == 99)
            id = QUuid::createUuid();
        else if (gemerkt >= 0)
            id = liste[gemerkt].id;
        const auto ergebnis = AktiverEigenerModusSpeicher::aktiver(liste, id);
        if (erwartet < 0)
            QVERIFY(!ergebnis);
        else
            QCOMPARE(ergebnis, liste[erwartet]);
    }

    // What `velodikt transcribe/ptt --mode eigen` dictates in.
    void aktiveWahl_data()
    {
        // Without a remembered id the first mode is the active one. With no modes at all the
        // choice is normal, unlike the plus that AppModus::wahl() falls back to.
        QTest::addColumn<bool>("mitModi");
        QTest::addColumn<ModusWahl>("erwartet");
        QTest::newRow("stored") << true
                                << ModusWahl {Mode::eigen, QStringLiteral("Erste Anweisung"), QStringLiteral("Eins")};
        QTest::newRow("none") << false << ModusWahl {Mode::normal, std::nullopt, QStringLiteral("Velo")};
    }
    void aktiveWahl()
    {
        QFETCH(bool, mitModi);
        QFETCH(ModusWahl, erwartet);
        if (mitModi)
            QVERIFY(
                QCoro::waitFor(m_speicher->sichern({modusAus("Eins", "Erste Anweisung"), modusAus("Zwei", "Zweite")})));
        QCOMPARE(EigeneModi::aktiveWahl(*m_speicher), erwartet);
    }

    // The prompt of the active custom mode, as `velodikt rewrite --mode eigen` takes it.
    void eigenerPromptOhneModi()
    {
        QCoro::waitFor(m_speicher->vorladen());
        QCOMPARE(EigeneModi::aktiverPrompt(*m_speicher), QString());
    }

    void eigenerPromptErsterModus()
    {
        QVERIFY(QCoro::waitFor(m_speicher->sichern({modusAus("Eins", "Erste Anweisung"), modusAus("Zwei", "Zweite")})));
        // Compared with the result of eigenerPrompt() and not with fixed text, so the wording
        // around the instruction can change without touching this test.
        QCOMPARE(EigeneModi::aktiverPrompt(*m_speicher), eigenerPrompt(QStringLiteral("Erste Anweisung")));
    }

    void eigenerPromptGemerkterModus_data()
    {
        QTest::addColumn<QString>("gemerkt");
        QTest::addColumn<QString>("anweisung");
        QTest::newRow("remembered, upper case") << QStringLiteral("Z") << QStringLiteral("Zweite");
        QTest::newRow("remembered, lower case") << QStringLiteral("z") << QStringLiteral("Zweite");
        QTest::newRow("gone") << QStringLiteral("00000000-0000-0000-0000-000000000001") << QStringLiteral("Erste");
        QTest::newRow("not a UUID") << QStringLiteral("zwei") << QStringLiteral("Erste");
    }
    void eigenerPromptGemerkterModus()
    {
        QFETCH(QString, gemerkt);
        QFETCH(QString, anweisung);
        const EigenerModus zwei = modusAus("Zwei", "Zweite");
        QVERIFY(QCoro::waitFor(m_speicher->sichern({modusAus("Eins", "Erste"), zwei})));
        if (gemerkt == QStringLiteral("Z"))
            gemerkt = Text::uuidText(zwei.id);
        else if (gemerkt == QStringLiteral("z"))
            gemerkt = Text::uuidText(zwei.id).toLower();
        // The remembered id is an item of its own, stored as plain text next to the list. Planted
        // directly, it is unknown to the store until the load below.
        m_geheimnisse.setItem(SchluesselbundDienst::eigenerModusAktiv, gemerkt.toUtf8());
        // Read with the list, as at the program's start, then known without the keyring.
        QCoro::waitFor(m_speicher->vorladen());
        m_geheimnisse.aufrufeVergessen();
        QCOMPARE(EigeneModi::aktiverPrompt(*m_speicher), eigenerPrompt(anweisung));
        QCOMPARE(m_geheimnisse.aufrufe(), QStringList());
    }

    void vorlagen()
    {
        const auto& liste = EigeneModi::vorlagen();
        QCOMPARE(liste.size(), 4);
        QStringList titel, namen, symbole;
        for (const auto& v : liste) {
            titel << v.titel;
            namen << v.modus.name;
            symbole << v.modus.symbol;
            // A template must be savable as it stands, so its name has to fit the 10 characters of
            // the edit check and not just the 14 of the store.
            QVERIFY(!v.modus.sichernHinweis());
        }
        QCOMPARE(titel,
            QStringList({QStringLiteral("Ruhig & sachlich"), QStringLiteral("Kurze Antwort"),
                QStringLiteral("Als Liste"), QStringLiteral("Angebotstext")}));
        QCOMPARE(namen,
            QStringList(
                {QStringLiteral("Ruhig"), QStringLiteral("Kurz"), QStringLiteral("Liste"), QStringLiteral("Angebot")}));
        QCOMPARE(symbole,
            QStringList({QStringLiteral("leaf"), QStringLiteral("text.bubble"), QStringLiteral("list.bullet"),
                QStringLiteral("briefcase")}));
        QVERIFY(liste[2].modus.anweisung.contains(QStringLiteral("mit „– “ am Anfang")));
        // Made once: the same ids on every use, and all different.
        QCOMPARE(EigeneModi::vorlagen()[0].modus.id, liste[0].modus.id);
        // A set drops equal ids, so a size of 4 means that no two templates share one.
        QCOMPARE(QSet<QUuid>({liste[0].modus.id, liste[1].modus.id, liste[2].modus.id, liste[3].modus.id}).size(), 4);
    }
};

// No display is needed, only the event loop on which QCoro::waitFor() runs.
QTEST_GUILESS_MAIN(TestEigeneModi)
#include "tst_eigenemodi.moc"
