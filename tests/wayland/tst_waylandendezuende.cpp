// Dictation end to end on sway and on KWin, as a user does it: Velodikt runs as its own
// process in the Wayland session, its push-to-talk keys (right Control on sway, Super+Space
// on Plasma) are held while a recording plays into the fake microphone, the overlay shows
// at the bottom without taking the focus, and the words arrive in a native Qt and a native
// GTK window; the clipboard is the user's again.
#include "Tasteninjektor.h"
#include "TestFenster.h"
#include "VelodiktProzess.h"
#include "platform/wayland/KWinFenster.h"
#include "platform/wayland/SwayFenster.h"
#include "platform/wayland/SwayIpc.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

class TestWaylandEndeZuEnde : public QObject {
    Q_OBJECT

    std::unique_ptr<Tasteninjektor> m_injektor; // the seat's keyboard (see tst_swaytastatur)
    std::unique_ptr<Fenster> m_fenster;
    VelodiktProzess m_velodikt {R"({"sttEngine": "apple", "language": "en", "autoPaste": true})"};
    std::unique_ptr<SwayIpc> m_ipc;
    std::unique_ptr<Fensterquelle> m_fensterquelle;
    bool m_kde = false;
    QStringList m_druck; // push-to-talk down
    QStringList m_los; // and up again

    bool logHat(const QString& text, qsizetype anzahl = 1) { return m_velodikt.warten(text, anzahl, 20000); }
    static void abspielen(const QString& datei)
    {
        QProcess spieler;
        spieler.start(QStringLiteral("paplay"), {QStringLiteral("-d"), QStringLiteral("micfeed"), datei});
        QVERIFY(spieler.waitForFinished(15000));
    }
    bool tasten(const QStringList& befehle)
    {
        for (const QString& b : befehle)
            if (!m_injektor->befehl(b))
                return false;
        return true;
    }
    // The screen: grim on sway, KWin's own screenshot interface on KWin.
    std::optional<QImage> bildschirm() const
    {
        if (!m_kde) {
            QTemporaryDir ordner;
            const QString datei = ordner.filePath(QStringLiteral("bild.png"));
            if (QProcess::execute(QStringLiteral("grim"), {datei}) != 0)
                return std::nullopt;
            return QImage(datei);
        }
        int rohr[2];
        if (pipe2(rohr, O_CLOEXEC) != 0)
            return std::nullopt;
        QDBusPendingCall antwort = [&] {
            // The message holds a copy of the writing end: gone before we read up to its end.
            QDBusMessage ruf = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"),
                QStringLiteral("/org/kde/KWin/ScreenShot2"), QStringLiteral("org.kde.KWin.ScreenShot2"),
                QStringLiteral("CaptureActiveScreen"));
            ruf.setArguments({QVariantMap(), QVariant::fromValue(QDBusUnixFileDescriptor(rohr[1]))});
            return QDBusConnection::sessionBus().asyncCall(ruf, 10000);
        }();
        ::close(rohr[1]);
        // KWin writes the pixels while we read them (more than a pipe holds), and keeps its
        // end open: read until the answer has come and told how many there are.
        QByteArray daten;
        QVariantMap art;
        qsizetype erwartet = -1;
        char puffer[65536];
        QDeadlineTimer frist(10000);
        while (!frist.hasExpired() && (erwartet < 0 || daten.size() < erwartet)) {
            pollfd warte {rohr[0], POLLIN, 0};
            if (::poll(&warte, 1, 50) > 0) {
                const ssize_t n = ::read(rohr[0], puffer, sizeof puffer);
                if (n <= 0)
                    break;
                daten.append(puffer, n);
            }
            if (erwartet < 0 && antwort.isFinished()) {
                const QDBusMessage ergebnis = antwort.reply();
                if (ergebnis.type() != QDBusMessage::ReplyMessage || ergebnis.arguments().isEmpty())
                    break;
                art = qdbus_cast<QVariantMap>(ergebnis.arguments().first());
                erwartet = qsizetype(art.value(QStringLiteral("stride")).toInt())
                    * art.value(QStringLiteral("height")).toInt();
            }
        }
        ::close(rohr[0]);
        const int breite = art.value(QStringLiteral("width")).toInt();
        const int hoehe = art.value(QStringLiteral("height")).toInt();
        const int zeile = art.value(QStringLiteral("stride")).toInt();
        const auto format = QImage::Format(art.value(QStringLiteral("format")).toInt());
        if (breite <= 0 || hoehe <= 0 || daten.size() < qsizetype(zeile) * hoehe)
            return std::nullopt;
        return QImage(reinterpret_cast<const uchar*>(daten.constData()), breite, hoehe, zeile, format).copy();
    }
    // The purple of the listening pill, near the bottom centre of the screen.
    std::optional<QRect> pille() const
    {
        const std::optional<QImage> bild = bildschirm();
        if (!bild)
            return std::nullopt;
        QRect gefunden;
        for (int y = bild->height() * 3 / 4; y < bild->height(); ++y)
            for (int x = 0; x < bild->width(); ++x) {
                const QColor c = bild->pixelColor(x, y);
                if (std::abs(c.red() - 125) < 12 && std::abs(c.green() - 59) < 12 && std::abs(c.blue() - 237) < 12)
                    gefunden |= QRect(x, y, 1, 1);
            }
        if (gefunden.isEmpty())
            return std::nullopt;
        return gefunden;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_kde = qEnvironmentVariable("XDG_CURRENT_DESKTOP") == QStringLiteral("KDE");
        QVERIFY2(
            qEnvironmentVariableIsSet("VELODIKT_TEST_SERVICES") && (m_kde || !qEnvironmentVariableIsEmpty("SWAYSOCK")),
            "über scripts/start-test-services --wayland=sway oder --wayland=kwin starten");
        if (m_kde) {
            m_druck = {QStringLiteral("druck Super_L"), QStringLiteral("druck space")};
            m_los = {QStringLiteral("los space"), QStringLiteral("los Super_L")};
        } else {
            m_druck = {QStringLiteral("druck Control_R")};
            m_los = {QStringLiteral("los Control_R")};
        }
        // The paste service says when a paste is done (the clipboard back or left as it is).
        m_velodikt.umgebung(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("velodikt.ausgabe.debug=true"));
        // Under the leak checker: whole stacks, so what Qt's Wayland plugin leaves at exit is
        // told apart from ours (lsan.supp).
        if (qEnvironmentVariableIsSet("ASAN_OPTIONS"))
            m_velodikt.umgebung(QStringLiteral("ASAN_OPTIONS"),
                qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":fast_unwind_on_malloc=0"));
        m_injektor = std::make_unique<Tasteninjektor>();
        QVERIFY(m_injektor->bereit());
        m_fenster = std::make_unique<Fenster>(QStringLiteral("velodikt-testfenster"));
        QVERIFY(QTest::qWaitFor([&] { return m_fenster->hat(QStringLiteral("bereit")); }, 10000));
        if (m_kde) {
            m_fensterquelle = std::make_unique<KWinFenster>(QDBusConnection::sessionBus());
        } else {
            m_ipc = std::make_unique<SwayIpc>(qEnvironmentVariable("SWAYSOCK"));
            m_fensterquelle = std::make_unique<SwayFenster>(*m_ipc);
        }
        QTRY_VERIFY(m_fensterquelle->vorne() && m_fensterquelle->vorne()->pid == m_fenster->pid());
    }

    void diktatLandetImFenster()
    {
        // What the user had copied before (a Wayland window copies after the user typed in it).
        QVERIFY(m_fenster->getippt([&] { return m_injektor->tippen(QStringLiteral("x")); }));
        QVERIFY(m_fenster->befehl(QStringLiteral("kopieren")));
        QVERIFY(m_fenster->befehl(QStringLiteral("leeren")));
        const qsizetype ab = m_fenster->alles().size();

        m_velodikt.starten();
        QVERIFY(logHat(QStringLiteral("Velodikt bereit")));
        if (m_kde) {
            QVERIFY(logHat(QStringLiteral("Wayland-Sitzung (KDE Plasma)")));
            QVERIFY(logHat(QStringLiteral("Tastenkürzel beim Desktop angemeldet")));
            QVERIFY(logHat(QStringLiteral("Tasten senden über das Desktop-Portal erlaubt")));
        } else {
            QVERIFY(logHat(QStringLiteral("Wayland-Sitzung (sway)")));
            QVERIFY(logHat(QStringLiteral("Push-to-talk-Tasten bei sway angemeldet")));
        }
        // Nothing is missing: keys, paste keys, clipboard, overlay.
        QVERIFY2(!m_velodikt.log().contains(QStringLiteral("Velodikt kein")), qPrintable(m_velodikt.log()));
        QVERIFY2(!m_velodikt.log().contains(QStringLiteral("Velodikt nicht")), qPrintable(m_velodikt.log()));

        QVERIFY(tasten(m_druck));
        QVERIFY(logHat(QStringLiteral("Recording started")));
        // The pill shows at the bottom centre; the window being dictated into keeps the focus.
        std::optional<QRect> gezeigt;
        QVERIFY(QTest::qWaitFor([&] { return (gezeigt = pille()).has_value(); }, 10000));
        QVERIFY2(std::abs(gezeigt->center().x() - 640) < 20, qPrintable(QString::number(gezeigt->center().x())));
        QVERIFY2(gezeigt->bottom() > 700, qPrintable(QString::number(gezeigt->bottom())));
        QVERIFY(m_fensterquelle->vorne() && m_fensterquelle->vorne()->pid == m_fenster->pid());

        abspielen(QStringLiteral("/usr/share/pocketsphinx/test/data/cards/005.wav"));
        QVERIFY(tasten(m_los));
        QVERIFY2(QTest::qWaitFor(
                     [&] { return m_fenster->alles().mid(ab).contains(QStringLiteral("seven of hearts")); }, 30000),
            qPrintable(m_fenster->alles().mid(ab) + m_velodikt.log()));
        QVERIFY(m_fenster->alles().mid(ab).contains(QStringLiteral("taste: ctrl V")));
        QTRY_VERIFY_WITH_TIMEOUT(!pille(), 10000);

        // The clipboard is the user's again: the window pastes what was copied before.
        QVERIFY(logHat(QStringLiteral("Einfügen abgeschlossen")));
        QVERIFY(m_fenster->befehl(QStringLiteral("leeren")));
        const qsizetype danach = m_fenster->alles().size();
        QVERIFY(
            tasten({QStringLiteral("druck Control_L"), QStringLiteral("tippe v"), QStringLiteral("los Control_L")}));
        QTRY_VERIFY2(m_fenster->alles().mid(danach).contains(QStringLiteral("text: vom Fenster")),
            qPrintable(m_fenster->alles().mid(danach)));
    }

    // Any compositor's own key bindings: `velodikt ptt toggle` twice.
    void befehle()
    {
        QVERIFY(m_fenster->befehl(QStringLiteral("leeren")));
        const qsizetype ab = m_fenster->alles().size();
        const qsizetype aufnahmen = m_velodikt.log().count(QStringLiteral("Recording started"));
        const qsizetype eingefuegt = m_velodikt.log().count(QStringLiteral("Einfügen abgeschlossen"));
        QCOMPARE(m_velodikt.ptt({QStringLiteral("toggle")}), 0);
        QVERIFY(logHat(QStringLiteral("Recording started"), aufnahmen + 1));
        abspielen(QStringLiteral("/usr/share/pocketsphinx/test/data/cards/005.wav"));
        QCOMPARE(m_velodikt.ptt({QStringLiteral("toggle")}), 0);
        QVERIFY2(QTest::qWaitFor(
                     [&] { return m_fenster->alles().mid(ab).contains(QStringLiteral("seven of hearts")); }, 30000),
            qPrintable(m_fenster->alles().mid(ab) + m_velodikt.log()));
        QVERIFY(logHat(QStringLiteral("Einfügen abgeschlossen"), eingefuegt + 1));
    }

    // A native GTK window (zenity's entry) gets the words too.
    void gtkFenster()
    {
        QProcess zenity;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        zenity.setProcessEnvironment(env);
        zenity.start(QStringLiteral("zenity"), {QStringLiteral("--entry"), QStringLiteral("--text=Diktat")});
        QVERIFY(zenity.waitForStarted());
        QVERIFY(QTest::qWaitFor(
            [&] { return m_fensterquelle->vorne() && m_fensterquelle->vorne()->pid == pid_t(zenity.processId()); },
            10000));
        const qsizetype verarbeitet = m_velodikt.log().count(QStringLiteral("Einfügen abgeschlossen"));
        const qsizetype aufnahmen = m_velodikt.log().count(QStringLiteral("Recording started"));
        QVERIFY(tasten(m_druck));
        QVERIFY(logHat(QStringLiteral("Recording started"), aufnahmen + 1));
        abspielen(QStringLiteral("/usr/share/pocketsphinx/test/data/cards/005.wav"));
        QVERIFY(tasten(m_los));
        QVERIFY(logHat(QStringLiteral("Einfügen abgeschlossen"), verarbeitet + 1));
        // Enter confirms the entry, which zenity then prints.
        QVERIFY(m_injektor->tippen(QStringLiteral("Return")));
        QVERIFY(zenity.waitForFinished(10000));
        const QString eingabe = QString::fromUtf8(zenity.readAllStandardOutput());
        QVERIFY2(eingabe.contains(QStringLiteral("seven of hearts")), qPrintable(eingabe + m_velodikt.log()));
    }

    void cleanupTestCase()
    {
        m_velodikt.prozess().terminate();
        // Under the sanitizers the leak check at exit symbolises what Qt's Wayland plugin
        // leaves behind: 8 to 12 s on an idle machine.
        QVERIFY(m_velodikt.prozess().waitForFinished(60000));
        m_fensterquelle.reset();
        m_ipc.reset();
        m_fenster.reset();
        m_injektor.reset();
    }
};

QTEST_GUILESS_MAIN(TestWaylandEndeZuEnde)
#include "tst_waylandendezuende.moc"
