// Reading another application's selection: through the accessibility interface, else by
// a synthetic copy with the user's clipboard put back; against a fake desktop.
#include "platform/fake/FakeDesktop.h"
#include "selection/AuswahlLeser.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

ZwischenablageInhalt text(const QString& t)
{
    return {ZwischenablageItem {{QStringLiteral("text/plain"), t.toUtf8()}}};
}

} // namespace

class TestAuswahlLeser : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeDesktop> m_desktop;
    std::unique_ptr<AuswahlLeser> m_leser;

    void markieren(const QString& auswahl)
    {
        m_desktop->setFokussiert(FokussierteAnwendung {4242, QStringLiteral("org.kde.kate")});
        m_desktop->setFokus(4242, 7);
        m_desktop->setAttribut(7, ElementAttribut::selectedText, auswahl);
    }

private Q_SLOTS:
    void init()
    {
        m_desktop = std::make_unique<FakeDesktop>();
        AuswahlLeserZeiten zeiten;
        zeiten.modifierPause = 5ms;
        // Waited out only where the application does not copy, or copies what was there.
        zeiten.kopie = 1s;
        m_leser = std::make_unique<AuswahlLeser>(*m_desktop, zeiten);
    }
    void cleanup()
    {
        m_leser.reset();
        m_desktop.reset();
    }

    void auswahlUeberDieBedienungshilfe()
    {
        markieren(QStringLiteral("  markiert \n"));
        QCOMPARE(QCoro::waitFor(m_leser->markierterText()), QStringLiteral("  markiert \n"));
        QVERIFY(m_desktop->gesendet.isEmpty());
    }

    void kopieBringtDieZwischenablageZurueck_data()
    {
        QTest::addColumn<QString>("bedienungshilfe"); // the accessible selection, if any
        QTest::addColumn<bool>("kopiert");
        QTest::newRow("keine Bedienungshilfe") << QString() << true;
        QTest::newRow("nur Leerraum markiert gemeldet") << QStringLiteral(" \n") << true;
        QTest::newRow("Programm kopiert nicht") << QString() << false;
    }
    void kopieBringtDieZwischenablageZurueck()
    {
        QFETCH(QString, bedienungshilfe);
        QFETCH(bool, kopiert);
        if (!bedienungshilfe.isNull())
            markieren(bedienungshilfe);
        const ZwischenablageInhalt vorher {
            ZwischenablageItem {{QStringLiteral("text/plain"), "alt"}, {QStringLiteral("text/html"), "<b>alt</b>"}},
            ZwischenablageItem {{QStringLiteral("image/png"), "PNG"}}};
        m_desktop->aendern(vorher);
        if (kopiert)
            m_desktop->beimKopieren = [this] { m_desktop->aendern(text(QStringLiteral("die Auswahl"))); };
        QSignalSpy geaendert(m_desktop.get(), &Desktop::zwischenablageGeaendert);
        QCOMPARE(QCoro::waitFor(m_leser->markierterText()), kopiert ? QStringLiteral("die Auswahl") : QString());
        QCOMPARE(m_desktop->gesendet, QStringList {QStringLiteral("kopieren")});
        QCOMPARE(m_desktop->inhalt(), vorher);
        if (!kopiert)
            QVERIFY(geaendert.isEmpty()); // nothing to put back, nothing touched
    }

    void eineSpaeteMeldungIstNochNichtDieKopie()
    {
        // The user's own copy a moment ago is announced only now; the application copies after.
        m_desktop->aendern(text(QStringLiteral("alt")));
        m_desktop->beimKopieren = [this] {
            m_desktop->aendern(text(QStringLiteral("alt")));
            QTimer::singleShot(20, [this] { m_desktop->aendern(text(QStringLiteral("die Auswahl"))); });
        };
        QCOMPARE(QCoro::waitFor(m_leser->kopierteAuswahl()), QStringLiteral("die Auswahl"));
        QCOMPARE(m_desktop->text(), QStringLiteral("alt"));
    }

    void auswahlGleichDerZwischenablage()
    {
        // The selection is what the clipboard already holds: it is still found.
        m_desktop->aendern(text(QStringLiteral("gleich")));
        m_desktop->beimKopieren = [this] { m_desktop->aendern(text(QStringLiteral("gleich"))); };
        QCOMPARE(QCoro::waitFor(m_leser->kopierteAuswahl()), QStringLiteral("gleich"));
    }

    void gehalteneTastenVerhindernDieKopie()
    {
        m_desktop->modifier = Qt::AltModifier;
        m_desktop->beimKopieren = [this] { m_desktop->aendern(text(QStringLiteral("die Auswahl"))); };
        QCOMPARE(QCoro::waitFor(m_leser->kopierteAuswahl()), QString());
        QVERIFY(m_desktop->gesendet.isEmpty());
    }

    void losgelasseneTastenErlaubenSie()
    {
        m_desktop->modifier = Qt::ControlModifier;
        m_desktop->beimKopieren = [this] { m_desktop->aendern(text(QStringLiteral("die Auswahl"))); };
        auto kopie = m_leser->kopierteAuswahl();
        QTRY_VERIFY(m_desktop->modifierAbfragen >= 3); // asked again and again, still held
        QVERIFY(m_desktop->gesendet.isEmpty());
        m_desktop->modifier = Qt::ShiftModifier; // Shift is no part of the shortcut
        QCOMPARE(QCoro::waitFor(std::move(kopie)), QStringLiteral("die Auswahl"));
    }

    void kopienUeberlappenNie()
    {
        // The application puts its selection on the clipboard a little later, as real ones do.
        int offen = 0;
        int hoechstens = 0;
        m_desktop->beimKopieren = [&] {
            hoechstens = std::max(hoechstens, ++offen);
            QTimer::singleShot(15, [&] {
                m_desktop->aendern(text(QStringLiteral("die Auswahl")));
                --offen;
            });
        };
        auto a = m_leser->markierterText();
        auto b = m_leser->markierterText();
        QCOMPARE(QCoro::waitFor(std::move(a)), QStringLiteral("die Auswahl"));
        QCOMPARE(QCoro::waitFor(std::move(b)), QStringLiteral("die Auswahl"));
        QCOMPARE(m_desktop->gesendet.size(), 2);
        QCOMPARE(hoechstens, 1);
    }
};

QTEST_GUILESS_MAIN(TestAuswahlLeser)
#include "tst_auswahlleser.moc"
