#include "EinstellungenMitFakes.h"
#include "core/AppSettings.h"
#include "core/HinweisAnzeige.h"
#include "core/KorrekturBeobachtung.h"
#include "core/Schluesselbund.h"
#include "output/PasteService.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

struct Hinweise final : HinweisAnzeige {
    QList<std::pair<OverlayHinweis, std::chrono::milliseconds>> gezeigt;
    void hinweis(const OverlayHinweis& h, std::chrono::milliseconds dauer, std::function<void()>) override
    {
        gezeigt.append({h, dauer});
    }
};

struct Korrektur final : KorrekturBeobachtung {
    QList<std::pair<QString, std::optional<pid_t>>> gestartet;
    void beobachten(const QString& text, std::optional<pid_t> pid) override { gestartet.append({text, pid}); }
};

const ZwischenablageInhalt vorher {{{QStringLiteral("text/plain"), "alt"}, {QStringLiteral("text/html"), "<b>alt</b>"}},
    {{QStringLiteral("image/png"), QByteArray("\x89PNG", 4)}}};

EinfuegeZiel ziel(std::optional<pid_t> pid, int feld)
{
    EinfuegeZiel z;
    z.pid = pid;
    if (feld)
        z.feld = std::make_shared<FakeElement>(feld);
    return z;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<EinfuegeZiel>)

class TestPasteService : public QObject, public EinstellungenMitFakes {
    Q_OBJECT

    std::unique_ptr<FakeDesktop> m_desktop;
    Hinweise m_hinweise;
    Korrektur m_korrektur;
    std::unique_ptr<PasteService> m_paste;

private Q_SLOTS:
    void init()
    {
        // What the last test left goes first: it holds the desktop and the settings.
        m_paste.reset();
        einstellungenFrisch();
        m_desktop = std::make_unique<FakeDesktop>();
        m_desktop->setFokussiert(FokussierteAnwendung {100, QStringLiteral("org.kde.kate")});
        m_desktop->setFokus(100, 7);
        m_desktop->zwischenablageSchreiben(vorher);
        m_hinweise.gezeigt.clear();
        m_korrektur.gestartet.clear();
        m_paste = std::make_unique<PasteService>(*m_desktop, *m_settings, m_hinweise, m_korrektur,
            PasteZeiten {.vorDenTasten = 20ms,
                .vorDemZuruecklegen = 100ms,
                .abholen = 10s,
                .nachDemAbholen = 20ms,
                .lesen = 300ms});
    }

    void entscheiden_data()
    {
        QTest::addColumn<std::optional<EinfuegeZiel>>("z");
        QTest::addColumn<int>("fokusJetzt");
        QTest::addColumn<bool>("vorne");
        QTest::addColumn<bool>("einstellung");
        QTest::addColumn<bool>("zwischenablage");
        const auto kein = std::optional<EinfuegeZiel>();
        QTest::newRow("same field") << std::optional(ziel(100, 7)) << 7 << true << true << false;
        QTest::newRow("other application") << std::optional(ziel(200, 3)) << 7 << true << true << true;
        QTest::newRow("other field") << std::optional(ziel(100, 8)) << 7 << true << true << true;
        QTest::newRow("focus unreadable now") << std::optional(ziel(100, 7)) << 0 << true << true << true;
        QTest::newRow("no field captured") << std::optional(ziel(100, 0)) << 9 << true << true << false;
        QTest::newRow("no target") << kein << 7 << true << true << false;
        QTest::newRow("target without pid") << std::optional(ziel(std::nullopt, 7)) << 7 << true << true << false;
        QTest::newRow("nothing in front") << std::optional(ziel(200, 3)) << 7 << false << true << false;
        QTest::newRow("setting off, other application") << std::optional(ziel(200, 3)) << 7 << true << false << false;
        QTest::newRow("setting off, other field") << std::optional(ziel(100, 8)) << 7 << true << false << false;
    }
    void entscheiden()
    {
        QFETCH(std::optional<EinfuegeZiel>, z);
        QFETCH(int, fokusJetzt);
        QFETCH(bool, vorne);
        QFETCH(bool, einstellung);
        QFETCH(bool, zwischenablage);
        m_desktop->setFokus(100, fokusJetzt);
        if (!vorne)
            m_desktop->setFokussiert(std::nullopt);
        m_speicher->setzen(SettingsKey::feldwechselZwischenablage, einstellung);
        QCOMPARE(m_paste->entscheiden(z), zwischenablage ? Ausgabeweg::zwischenablage : Ausgabeweg::einfuegen);
    }

    void jetzt()
    {
        const EinfuegeZiel z = m_paste->jetzt();
        QCOMPARE(z.pid, pid_t(100));
        QCOMPARE(z.appId, QStringLiteral("org.kde.kate"));
        QVERIFY(z.feld && z.feld->gleich(FakeElement(7)));

        m_desktop->setFokussiert(FokussierteAnwendung {300, QString()});
        m_desktop->felder = false;
        const EinfuegeZiel ohne = m_paste->jetzt();
        QCOMPARE(ohne.pid, pid_t(300));
        QVERIFY(!ohne.appId);
        QVERIFY(!ohne.feld);

        m_desktop->setFokussiert(std::nullopt);
        const EinfuegeZiel leer = m_paste->jetzt();
        QVERIFY(!leer.pid && !leer.appId && !leer.feld);
    }

    void einfuegenUndZuruecklegen()
    {
        QSignalSpy ruhig(m_paste.get(), &PasteService::ruhig);
        const auto weg = QCoro::waitFor(m_paste->ausgeben(QStringLiteral("Diktat"), ziel(100, 7)));
        QCOMPARE(weg, Ausgabeweg::einfuegen);
        QCOMPARE(m_desktop->gesendet, QStringList({QStringLiteral("paste: Diktat")}));
        QCOMPARE(m_korrektur.gestartet.size(), 1);
        QCOMPARE(m_korrektur.gestartet[0].first, QStringLiteral("Diktat"));
        QCOMPARE(m_korrektur.gestartet[0].second, pid_t(100));
        QVERIFY(m_hinweise.gezeigt.isEmpty());
        // Right after the keys the text is still there for the target to read.
        QCOMPARE(m_desktop->text(), QStringLiteral("Diktat"));
        QVERIFY(m_paste->beschaeftigt());
        QVERIFY(ruhig.wait(5000));
        QVERIFY(!m_paste->beschaeftigt());
        QCOMPARE(m_desktop->inhalt(), vorher);
    }

    // However quickly the target fetches the text, the user's clipboard comes back no
    // earlier than half a second after the keys.
    void fruehestensNachEinerHalbenSekunde()
    {
        PasteService paste(*m_desktop, *m_settings, m_hinweise, m_korrektur);
        QSignalSpy ruhig(&paste, &PasteService::ruhig);
        QCoro::waitFor(paste.ausgeben(QStringLiteral("Diktat"), ziel(100, 7)));
        QElapsedTimer seitDenTasten;
        seitDenTasten.start();
        QCOMPARE(m_desktop->gesendet, QStringList({QStringLiteral("paste: Diktat")}));
        QVERIFY(ruhig.wait(5000));
        QCOMPARE(m_desktop->inhalt(), vorher);
        // (A timer may fire a few per cent early.)
        QVERIFY2(seitDenTasten.elapsed() >= 450, qPrintable(QString::number(seitDenTasten.elapsed())));
    }

    void nurZwischenablage()
    {
        const auto weg = QCoro::waitFor(m_paste->ausgeben(QStringLiteral("Diktat"), ziel(200, 3)));
        QCOMPARE(weg, Ausgabeweg::zwischenablage);
        QVERIFY(m_desktop->gesendet.isEmpty());
        QVERIFY(m_korrektur.gestartet.isEmpty());
        QCOMPARE(m_hinweise.gezeigt.size(), 1);
        QCOMPARE(m_hinweise.gezeigt[0].first,
            (OverlayHinweis {QStringLiteral("Text liegt in der Zwischenablage – mit Strg+V einfügen"),
                QStringLiteral("edit-paste"), std::nullopt}));
        QCOMPARE(m_hinweise.gezeigt[0].second, 3500ms);
        // Nothing is pending that could put the old contents back.
        QVERIFY(!m_paste->beschaeftigt());
        QCOMPARE(m_desktop->inhalt(), ZwischenablageInhalt({{{QStringLiteral("text/plain"), "Diktat"}}}));
    }

    // What happens to the user's clipboard after a paste, case by case.
    void zuruecklegen_data()
    {
        QTest::addColumn<bool>("vorherLeer");
        QTest::addColumn<bool>("tasten");
        QTest::addColumn<bool>("felder");
        QTest::addColumn<bool>("nutzerKopiert");
        QTest::addColumn<QString>("danach");
        QTest::newRow("copied meanwhile: the new contents stay")
            << false << true << true << true << QStringLiteral("neu kopiert");
        QTest::newRow("empty before: the text stays") << true << true << true << false << QStringLiteral("Diktat");

        // Fields that cannot be read have nothing to do with the keys: the clipboard comes back.
        QTest::newRow("no accessibility: put back") << false << true << false << false << QStringLiteral("alt");
    }
    // While the desktop lets us send no keys (the user not yet asked, or refused), nothing
    // is typed: the text stays on the clipboard, and the user is told to paste it.
    void ohneTastenInDieZwischenablage()
    {
        m_desktop->tasten = false;
        const auto weg = QCoro::waitFor(m_paste->ausgeben(QStringLiteral("Diktat"), ziel(100, 7)));
        QCOMPARE(weg, Ausgabeweg::zwischenablage);
        QVERIFY(m_desktop->gesendet.isEmpty());
        QCOMPARE(m_desktop->text(), QStringLiteral("Diktat"));
        QCOMPARE(m_hinweise.gezeigt.size(), 1);
        QCOMPARE(
            m_hinweise.gezeigt[0].first.text, QStringLiteral("Text liegt in der Zwischenablage – mit Strg+V einfügen"));
        QVERIFY(!m_paste->beschaeftigt());
        QVERIFY(m_korrektur.gestartet.isEmpty());
    }

    void zuruecklegen()
    {
        QFETCH(bool, vorherLeer);
        QFETCH(bool, tasten);
        QFETCH(bool, felder);
        QFETCH(bool, nutzerKopiert);
        QFETCH(QString, danach);
        if (vorherLeer)
            m_desktop->zwischenablageLeeren();
        m_desktop->tasten = tasten;
        m_desktop->felder = felder;
        QSignalSpy ruhig(m_paste.get(), &PasteService::ruhig);
        QCoro::waitFor(m_paste->ausgeben(QStringLiteral("Diktat"), std::nullopt));
        QCOMPARE(m_desktop->gesendet, QStringList({QStringLiteral("paste: Diktat")}));
        if (nutzerKopiert)
            m_desktop->aendern({{{QStringLiteral("text/plain"), "neu kopiert"}}});
        if (m_paste->beschaeftigt())
            QVERIFY(ruhig.wait(5000));
        QCOMPARE(m_desktop->text(), danach);
        QCOMPARE(m_korrektur.gestartet[0].second, std::nullopt);
    }

    // xterm pastes the selection (Shift+Insert): the text is offered there too, and the
    // user's selection comes back with the clipboard, unless the user selected anew.
    void auswahlFuerXterm_data()
    {
        QTest::addColumn<bool>("xterm");
        QTest::addColumn<QString>("ausgewaehlt"); // selected before; empty: nothing
        QTest::addColumn<QString>("neu"); // selected by the user after the keys; empty: nothing
        QTest::addColumn<QString>("danach");
        QTest::newRow("put back") << true << QStringLiteral("markiert") << QString() << QStringLiteral("markiert");
        QTest::newRow("selected anew") << true << QStringLiteral("markiert") << QStringLiteral("neu")
                                       << QStringLiteral("neu");
        QTest::newRow("nothing selected") << true << QString() << QString() << QString();
        QTest::newRow("no xterm") << false << QStringLiteral("markiert") << QString() << QStringLiteral("markiert");
    }
    void auswahlFuerXterm()
    {
        QFETCH(bool, xterm);
        QFETCH(QString, ausgewaehlt);
        QFETCH(QString, neu);
        QFETCH(QString, danach);
        const auto inhalt = [](const QString& t) {
            return t.isEmpty() ? ZwischenablageInhalt()
                               : ZwischenablageInhalt {ZwischenablageItem {{QStringLiteral("text/plain"), t.toUtf8()}}};
        };
        m_desktop->auswahlPaste = xterm;
        m_desktop->auswaehlen(inhalt(ausgewaehlt));
        QSignalSpy ruhig(m_paste.get(), &PasteService::ruhig);
        QCoro::waitFor(m_paste->ausgeben(QStringLiteral("Diktat"), ziel(100, 7)));
        QCOMPARE(m_desktop->gesendet,
            QStringList({xterm ? QStringLiteral("paste auswahl: Diktat") : QStringLiteral("paste: Diktat")}));
        if (!neu.isEmpty())
            m_desktop->auswaehlen(inhalt(neu));
        QVERIFY(ruhig.wait(5000));
        QCOMPARE(m_desktop->auswahl, inhalt(danach));
        QCOMPARE(m_desktop->inhalt(), vorher);
    }

    // A password from a password manager is pasted over but never put back: its manager
    // clears it after a while, and a copy of ours would outlive that. The clipboard is left
    // empty, and the password was never held beyond the moment it was looked at.
    void passwortKommtNichtZurueck()
    {
        m_desktop->zwischenablageSchreiben(
            {{{QStringLiteral("text/plain"), "hunter2"}, {geheimTyp, "secret"}, {QStringLiteral("UTF8_STRING"), "x"}}});
        QSignalSpy ruhig(m_paste.get(), &PasteService::ruhig);
        QCoro::waitFor(m_paste->ausgeben(QStringLiteral("Diktat"), ziel(100, 7)));
        QCOMPARE(m_desktop->gesendet, QStringList({QStringLiteral("paste: Diktat")}));
        QVERIFY(ruhig.wait(5000));
        QCOMPARE(m_desktop->inhalt(), ZwischenablageInhalt());

        const auto gesichert = QCoro::waitFor(PasteService::sichern(*m_desktop, 300ms));
        QVERIFY(gesichert);
        QCOMPARE(*gesichert, ZwischenablageInhalt());
        m_desktop->zwischenablageSchreiben({{{QStringLiteral("text/plain"), "hunter2"}, {geheimTyp, " secret\n"}}});
        const auto nurDieMarke = QCoro::waitFor(PasteService::sichern(*m_desktop, 300ms));
        QCOMPARE(*nurDieMarke, ZwischenablageInhalt({{{geheimTyp, "secret"}}}));
    }

    // A second paste while the first waits to put the clipboard back saves nothing of its
    // own: the user's contents are the ones the first saved, and they come back.
    void zweiKurzNacheinander()
    {
        QSignalSpy ruhig(m_paste.get(), &PasteService::ruhig);
        QCoro::waitFor(m_paste->ausgeben(QStringLiteral("Eins"), ziel(100, 7)));
        QCoro::waitFor(m_paste->ausgeben(QStringLiteral("Zwei"), ziel(100, 7)));
        QCOMPARE(m_desktop->gesendet, QStringList({QStringLiteral("paste: Eins"), QStringLiteral("paste: Zwei")}));
        QCOMPARE(m_desktop->lesungen, 1);
        QVERIFY(ruhig.wait(5000));
        QCOMPARE(m_desktop->inhalt(), vorher);
    }

    // The second paste starts while the first still waits to send its keys.
    void zweiUeberlappend()
    {
        QSignalSpy ruhig(m_paste.get(), &PasteService::ruhig);
        auto eins = m_paste->ausgeben(QStringLiteral("Eins"), ziel(100, 7));
        auto zwei = m_paste->ausgeben(QStringLiteral("Zwei"), ziel(100, 7));
        QCoro::waitFor(std::move(eins));
        QCoro::waitFor(std::move(zwei));
        QCOMPARE(m_desktop->lesungen, 1);
        if (m_paste->beschaeftigt())
            QVERIFY(ruhig.wait(5000));
        QCOMPARE(m_desktop->inhalt(), vorher);
    }

    // A target that reads the pasted text late still gets it: the clipboard comes back only
    // once the text was fetched (or at the latest after the deadline).
    void spaetesAbholen()
    {
        m_desktop->pasteHoltAb = false;
        QSignalSpy ruhig(m_paste.get(), &PasteService::ruhig);
        QCoro::waitFor(m_paste->ausgeben(QStringLiteral("Diktat"), ziel(100, 7)));
        // Well past the earliest moment of putting back, nothing was.
        QTest::qWait(300);
        QCOMPARE(m_desktop->text(), QStringLiteral("Diktat"));
        m_desktop->abholen();
        QVERIFY(ruhig.wait(5000));
        QCOMPARE(m_desktop->inhalt(), vorher);
    }

    void nieAbgeholt()
    {
        m_desktop->pasteHoltAb = false;
        m_paste = std::make_unique<PasteService>(*m_desktop, *m_settings, m_hinweise, m_korrektur,
            PasteZeiten {.vorDenTasten = 20ms,
                .vorDemZuruecklegen = 100ms,
                .abholen = 200ms,
                .nachDemAbholen = 20ms,
                .lesen = 300ms});
        QSignalSpy ruhig(m_paste.get(), &PasteService::ruhig);
        QCoro::waitFor(m_paste->ausgeben(QStringLiteral("Diktat"), ziel(100, 7)));
        QVERIFY(ruhig.wait(5000));
        QCOMPARE(m_desktop->inhalt(), vorher);
    }

    // An owner that does not answer costs the read's deadline, not a frozen program; its
    // contents cannot come back, the text stays.
    void besitzerHaengt()
    {
        m_desktop->besitzerHaengt = true;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Zwischenablage nicht lesbar")));
        QCoro::waitFor(m_paste->ausgeben(QStringLiteral("Diktat"), ziel(100, 7)));
        QCOMPARE(m_desktop->gesendet, QStringList({QStringLiteral("paste: Diktat")}));
        QVERIFY(!m_paste->beschaeftigt());
        QCOMPARE(m_desktop->text(), QStringLiteral("Diktat"));
    }
};

QTEST_GUILESS_MAIN(TestPasteService)
#include "tst_pasteservice.moc"
