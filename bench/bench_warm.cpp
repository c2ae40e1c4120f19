// From the key going up to the text, through a stand-in of the transcription service over
// TLS with a 50 ms round trip and a 1 Mbit/s uplink: 10 s of speech, a service that takes
// 300 ms of its own. Cold connection with 16 kHz WAV (as before) against a connection warmed
// while the user speaks, with Ogg Opus. Runs in a network namespace of its own (unshare -rn),
// where tc shapes the loopback: the uplink through htb, the delay in a proxy of ours.
#include "TestZertifikat.h"
#include "app/LinuxEngineFabrik.h"
#include "core/AppSettings.h"
#include "core/Schluesselbund.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"
#include "platform/linux/PocketSphinxModelle.h"
#include "platform/linux/PulseAudioSystem.h"
#include "recognition/GeraeteErkennung.h"
#include "recognition/UploadDatei.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <deque>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr auto einWeg = 25ms; // half the round trip
constexpr auto dienstZeit = 300ms; // the service's own time
constexpr double uplinkBitJeSekunde = 1e6;

// Passes bytes on both ways, each a fixed time after it arrived.
class VerzoegerndeWeiche final : public QObject {
public:
    explicit VerzoegerndeWeiche(quint16 ziel)
        : m_ziel(ziel)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* kunde = m_server.nextPendingConnection()) {
                ++verbindungen;
                verbinden(kunde);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int verbindungen = 0;

private:
    using Uhr = std::chrono::steady_clock;
    struct Richtung {
        QTcpSocket* nach;
        std::deque<std::pair<Uhr::time_point, QByteArray>> unterwegs; // due, bytes
        QTimer takt;
    };
    void verbinden(QTcpSocket* kunde)
    {
        auto* dienst = new QTcpSocket(kunde);
        dienst->connectToHost(QHostAddress::LocalHost, m_ziel);
        weiter(kunde, dienst);
        weiter(dienst, kunde);
        connect(kunde, &QTcpSocket::disconnected, dienst, &QTcpSocket::disconnectFromHost);
        connect(dienst, &QTcpSocket::disconnected, kunde, &QTcpSocket::disconnectFromHost);
        connect(kunde, &QTcpSocket::disconnected, kunde, &QObject::deleteLater);
    }
    void weiter(QTcpSocket* von, QTcpSocket* nach)
    {
        auto richtung = std::make_shared<Richtung>();
        richtung->nach = nach;
        richtung->takt.setTimerType(Qt::PreciseTimer);
        richtung->takt.setSingleShot(true);
        const auto ausliefern = [r = richtung.get()] {
            while (!r->unterwegs.empty() && r->unterwegs.front().first <= Uhr::now()) {
                r->nach->write(r->unterwegs.front().second);
                r->unterwegs.pop_front();
            }
            if (!r->unterwegs.empty())
                r->takt.start(std::chrono::ceil<std::chrono::milliseconds>(r->unterwegs.front().first - Uhr::now()));
        };
        connect(&richtung->takt, &QTimer::timeout, von, ausliefern);
        connect(von, &QTcpSocket::readyRead, von, [r = richtung, von, ausliefern] {
            r->unterwegs.emplace_back(Uhr::now() + einWeg, von->readAll());
            if (!r->takt.isActive())
                ausliefern();
        });
    }

    QTcpServer m_server;
    quint16 m_ziel;
};

// The transcription service: answers each request once it is whole, after its own time.
class Dienst final : public QObject {
public:
    Dienst(const QSslCertificate& zertifikat, const QSslKey& schluessel)
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(zertifikat);
        tls.setPrivateKey(schluessel);
        m_server.setSslConfiguration(tls);
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                bedienen(s);
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    qint64 zuletztEmpfangen = 0;

private:
    void bedienen(QTcpSocket* s)
    {
        auto puffer = std::make_shared<QByteArray>();
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::readyRead, s, [this, s, puffer] {
            *puffer += s->readAll();
            const qsizetype kopfEnde = puffer->indexOf("\r\n\r\n");
            if (kopfEnde < 0)
                return;
            qint64 laenge = 0;
            for (const QByteArray& zeile : puffer->left(kopfEnde).split('\n'))
                if (zeile.toLower().startsWith("content-length:"))
                    laenge = zeile.mid(15).trimmed().toLongLong();
            if (puffer->size() < kopfEnde + 4 + laenge)
                return;
            zuletztEmpfangen = laenge;
            puffer->remove(0, kopfEnde + 4 + laenge);
            QTimer::singleShot(dienstZeit, s, [s] {
                const QByteArray body = R"({"text":"Wir bestellen die Fenster."})";
                s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                    + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            });
        });
    }

    QSslServer m_server;
};

struct Umgebung {
    QTemporaryDir ordner;
    QString aufnahme;
    std::unique_ptr<Dienst> dienst;
    std::unique_ptr<VerzoegerndeWeiche> weiche;
    QString fehler;

    Umgebung()
    {
        const std::optional<TestZertifikat> z = TestZertifikat::machen();
        if (!z) {
            fehler = QStringLiteral("openssl machte kein Zertifikat");
            return;
        }
        dienst = std::make_unique<Dienst>(z->zertifikat, z->schluessel);
        weiche = std::make_unique<VerzoegerndeWeiche>(dienst->port());

        // Only what goes to the service is held to 1 Mbit/s.
        const QString port = QString::number(weiche->port());
        for (const QStringList& befehl :
            QList<QStringList> {{"qdisc", "add", "dev", "lo", "root", "handle", "1:", "htb", "default", "20"},
                {"class", "add", "dev", "lo", "parent", "1:", "classid", "1:10", "htb", "rate", "1mbit"},
                {"class", "add", "dev", "lo", "parent", "1:", "classid", "1:20", "htb", "rate", "10gbit"},
                {"filter", "add", "dev", "lo", "parent", "1:", "protocol", "ip", "u32", "match", "ip", "dport", port,
                    "0xffff", "flowid", "1:10"}}) {
            QProcess tc;
            tc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            tc.start(QStringLiteral("tc"), befehl);
            if (!tc.waitForFinished() || tc.exitCode() != 0) {
                fehler = QStringLiteral("tc: ") + befehl.join(QLatin1Char(' '));
                return;
            }
        }

        // Ten seconds of speech as the recorder writes a dictation: 48 kHz stereo float.
        aufnahme = ordner.filePath(QStringLiteral("diktat.wav"));
        if (QProcess::execute(QStringLiteral("sox"),
                {QStringLiteral("/usr/share/pocketsphinx/test/data/cards/005.wav"), QStringLiteral("-r"),
                    QStringLiteral("48000"), QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-e"),
                    QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32"), aufnahme,
                    QStringLiteral("repeat"), QStringLiteral("5"), QStringLiteral("trim"), QStringLiteral("0"),
                    QStringLiteral("10")})
            != 0)
            fehler = QStringLiteral("sox oder pocketsphinx-testdata fehlt");
    }
};

Umgebung& umgebung()
{
    static Umgebung u;
    return u;
}

// Args: warm (0/1), Opus (0/1).
void BM_LoslassenBisText(benchmark::State& state)
{
    const bool warm = state.range(0) != 0;
    const bool opus = state.range(1) != 0;
    Umgebung& u = umgebung();
    if (!u.fehler.isEmpty()) {
        state.SkipWithError(qPrintable(u.fehler));
        return;
    }
    FakeEinstellungsSpeicher speicher;
    FakeSecretItems geheimnisse;
    Schluesselbund schluesselbund(geheimnisse);
    AppSettings settings(speicher, schluesselbund);
    const QUrl basis(QStringLiteral("https://127.0.0.1:%1").arg(u.weiche->port()));
    settings.setOpenaiEndpoint(basis.toString());
    settings.setKomprimiertHochladen(opus);
    PulseAudioSystem audio;
    GeraeteErkennung erkennung {std::make_shared<PocketSphinxModelle>()};
    double gesamt = 0;
    const int verbindungenVorher = u.weiche->verbindungen;
    for (auto _ : state) {
        // A fresh access manager: no connection or TLS session left from the last round.
        QNetworkAccessManager netz;
        LinuxEngineFabrik fabrik(netz, erkennung, audio, settings);
        if (warm) {
            fabrik.vorwaermen(basis);
            QTest::qWait(1000); // the user speaks
        }
        const std::unique_ptr<FileTranscriber> transcriber = fabrik.openAITranscriber(
            QStringLiteral("sk-bench"), QStringLiteral("gpt-4o-transcribe"), QStringLiteral("de"), QString());
        QElapsedTimer uhr;
        uhr.start();
        const std::expected<QString, Fehler> text = QCoro::waitFor(transcriber->transcribe(u.aufnahme));
        const double ms = double(uhr.nsecsElapsed()) / 1e6;
        if (!text) {
            state.SkipWithError(qPrintable(text.error().errorDescription()));
            return;
        }
        state.SetIterationTime(ms / 1000);
        gesamt += ms;
    }
    const double mittel = gesamt / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double hochladenMs = double(u.dienst->zuletztEmpfangen) * 8 / uplinkBitJeSekunde * 1000;
    // Reading, converting and encoding the recording: part of what we add.
    {
        QElapsedTimer uhr;
        uhr.start();
        const UploadDatei::Ergebnis e = UploadDatei::umwandeln(audio, erkennung, u.aufnahme, OpenAIWhisper::maxBytes,
            opus ? UploadDatei::Art::opus : UploadDatei::Art::wav);
        state.counters["umwandeln_ms"] = e.fehler ? -1.0 : double(uhr.nsecsElapsed()) / 1e6;
    }
    state.counters["loslassen_bis_text_ms"] = mittel;
    state.counters["zusaetzlich_ms"] = mittel - double(dienstZeit.count());
    state.counters["hochgeladen_bytes"] = double(u.dienst->zuletztEmpfangen);
    // One when the request took the warmed connection.
    state.counters["verbindungen_je_diktat"] = double(u.weiche->verbindungen - verbindungenVorher)
        / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    // The goal: no more than one round trip and the time the bytes take up the line.
    state.counters["ziel_ms"] = 2 * double(einWeg.count()) + hochladenMs;
}
BENCHMARK(BM_LoslassenBisText)
    ->ArgNames({"warm", "opus"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A network namespace of its own, where the loopback may be shaped without privileges;
    // with the MTU of an Ethernet line, so that the shaper sees packets of its size.
    if (qgetenv("VELODIKT_BENCH_NETZ") != "1") {
        setenv("VELODIKT_BENCH_NETZ", "1", 1);
        char selbst[4096] = {};
        if (readlink("/proc/self/exe", selbst, sizeof(selbst) - 1) <= 0)
            return 1;
        std::vector<char*> neu {const_cast<char*>("unshare"), const_cast<char*>("-rn"), const_cast<char*>("sh"),
            const_cast<char*>("-c"), const_cast<char*>("ip link set lo mtu 1500 up && exec \"$0\" \"$@\""), selbst};
        for (int i = 1; i < argc; ++i)
            neu.push_back(argv[i]);
        neu.push_back(nullptr);
        execvp("unshare", neu.data());
        perror("unshare");
        return 1;
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
