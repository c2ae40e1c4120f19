// The word list shared through a sync folder, on the real file system: merged at start,
// another computer's change taken over, our own changes shared, and files that are half
// written or someone else's left alone.
#include "EinstellungenMitFakes.h"
#include "LogMitschnitt.h"
#include "core/AppSettings.h"
#include "core/Schluesselbund.h"
#include "platform/Dateien.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"
#include "vocabulary/WortlistenSync.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <sys/stat.h>

namespace {

QByteArray json(const QString& liste)
{
    return QJsonDocument(QJsonObject {{QStringLiteral("vocabulary"), liste}}).toJson();
}

bool schreiben(const QString& pfad, const QByteArray& inhalt)
{
    QFile f(pfad);
    return f.open(QIODevice::WriteOnly) && f.write(inhalt) == inhalt.size();
}

// As sync tools do: a temporary file renamed over the old one.
bool ersetzen(const QString& pfad, const QByteArray& inhalt)
{
    const QString neu = pfad + QStringLiteral(".tmp-sync");
    return schreiben(neu, inhalt)
        && ::rename(QFile::encodeName(neu).constData(), QFile::encodeName(pfad).constData()) == 0;
}

std::optional<QString> imOrdner(const QString& pfad)
{
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument d = QJsonDocument::fromJson(f.readAll());
    if (!d.isObject())
        return std::nullopt;
    return d.object().value(QStringLiteral("vocabulary")).toString();
}

// A network share that stalls: each read of a file in it waits until the test lets it go on.
struct StockendeFreigabe {
    QString ordner;
    QSemaphore freigabe;
    std::atomic<int> gestartet {0};
    std::atomic<bool> aufDemGuiFaden {false};
};

class StockenderLeser {
public:
    explicit StockenderLeser(const QString& ordner)
        : m_geteilt(std::make_shared<StockendeFreigabe>())
    {
        m_geteilt->ordner = ordner + QLatin1Char('/');
    }
    ~StockenderLeser() { loslassen(); }
    StockenderLeser(const StockenderLeser&) = delete;
    StockenderLeser& operator=(const StockenderLeser&) = delete;

    SyncOrdnerDatei::Leser leser() const
    {
        // The state outlives the test: a read still waiting when it ends finds it.
        return [geteilt = m_geteilt, gui = QThread::currentThread()](const QString& pfad, qint64 maxBytes) {
            if (QThread::currentThread() == gui)
                geteilt->aufDemGuiFaden = true;
            if (pfad.startsWith(geteilt->ordner)) {
                ++geteilt->gestartet;
                geteilt->freigabe.tryAcquire(1, 20000);
            }
            return Dateien::fremdLesen(pfad, maxBytes);
        };
    }
    int gestartet() const { return m_geteilt->gestartet; }
    bool aufDemGuiFaden() const { return m_geteilt->aufDemGuiFaden; }
    void loslassen() { m_geteilt->freigabe.release(1000); }

private:
    std::shared_ptr<StockendeFreigabe> m_geteilt;
};

} // namespace

class TestWortlistenSync : public QObject, public EinstellungenMitFakes {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_ordner;
    std::unique_ptr<QTemporaryDir> m_vorher;
    std::unique_ptr<WortlistenSync> m_sync;

    QString datei() const { return m_ordner->filePath(SyncOrdnerDatei::dateiName); }
    // Syncing with the folder behind a stalled share, the first read under way.
    bool stockendStarten(const StockenderLeser& share)
    {
        m_sync = std::make_unique<WortlistenSync>(
            *m_speicher, *m_settings, m_vorher->filePath(QStringLiteral("wortliste-vorher")), share.leser());
        m_settings->setVocabulary(QStringLiteral("Aufmaß"));
        if (!schreiben(datei(), json(QStringLiteral("Zarge"))))
            return false;
        starten();
        return QTest::qWaitFor([&] { return share.gestartet() == 1; }, 10000);
    }
    void starten()
    {
        m_settings->setWortlisteOrdner(m_ordner->path());
        m_sync->start();
    }
    // Until the look at the folder that is under way, and all that came up meanwhile, is done.
    bool ruhig() const
    {
        return QTest::qWaitFor([this] { return !m_sync->beschaeftigt(); }, 10000);
    }

private Q_SLOTS:
    void init()
    {
        m_ordner = std::make_unique<QTemporaryDir>();
        m_vorher = std::make_unique<QTemporaryDir>();
        einstellungenFrisch();
        m_sync = std::make_unique<WortlistenSync>(
            *m_speicher, *m_settings, m_vorher->filePath(QStringLiteral("wortliste-vorher")));
    }
    void cleanup()
    {
        m_sync.reset();
        m_settings.reset();
        m_speicher.reset();
        m_ordner.reset();
        m_vorher.reset();
    }

    void vereinigen_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("ergebnis");
        QTest::newRow("blanks and empty entries")
            << QStringLiteral(" A , B ") << QStringLiteral("b, C,,") << QStringLiteral("A, B, C");
        QTest::newRow("first spelling wins") << QStringLiteral("Aufmaß, Zarge") << QStringLiteral("zarge, Laibung")
                                             << QStringLiteral("Aufmaß, Zarge, Laibung");
    }
    void vereinigen()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, ergebnis);
        QCOMPARE(WortlistenSync::vereinigen(a, b), ergebnis);
    }

    // The first reconciliation of this computer's list and the shared one.
    void ersterAbgleich_data()
    {
        QTest::addColumn<std::optional<QString>>("hier"); // none: never set on this computer
        QTest::addColumn<std::optional<QByteArray>>("geteilt"); // the file; none: no file
        QTest::addColumn<QString>("danachHier");
        QTest::addColumn<QString>("danachGeteilt");
        QTest::addColumn<QString>("log");
        const QString standard = AppSettings::standardVocabulary();
        QTest::newRow("new computer takes the shared list")
            << std::optional<QString>() << std::optional(json(QStringLiteral("Zarge, Laibung")))
            << QStringLiteral("Zarge, Laibung") << QStringLiteral("Zarge, Laibung")
            << QStringLiteral("Wortliste mit Sync-Ordner zusammengeführt");
        QTest::newRow("both merged") << std::optional(QStringLiteral("Aufmaß, Zarge"))
                                     << std::optional(json(QStringLiteral("zarge, Laibung")))
                                     << QStringLiteral("Aufmaß, Zarge, Laibung")
                                     << QStringLiteral("Aufmaß, Zarge, Laibung")
                                     << QStringLiteral("Wortliste mit Sync-Ordner zusammengeführt");
        QTest::newRow("no shared list yet")
            << std::optional(QStringLiteral("Aufmaß")) << std::optional<QByteArray>() << QStringLiteral("Aufmaß")
            << QStringLiteral("Aufmaß") << QStringLiteral("Wortliste nach Sync-Ordner hochgeladen");
        QTest::newRow("empty shared list, default here")
            << std::optional<QString>() << std::optional(json(QString())) << standard << standard
            << QStringLiteral("Wortliste nach Sync-Ordner hochgeladen");
        QTest::newRow("the same") << std::optional(QStringLiteral("Aufmaß"))
                                  << std::optional(json(QStringLiteral("Aufmaß"))) << QStringLiteral("Aufmaß")
                                  << QStringLiteral("Aufmaß") << QString();
    }
    void ersterAbgleich()
    {
        QFETCH(std::optional<QString>, hier);
        QFETCH(std::optional<QByteArray>, geteilt);
        QFETCH(QString, danachHier);
        QFETCH(QString, danachGeteilt);
        QFETCH(QString, log);
        if (hier)
            m_settings->setVocabulary(*hier);
        if (geteilt)
            QVERIFY(schreiben(datei(), *geteilt));
        if (!log.isEmpty())
            QTest::ignoreMessage(QtInfoMsg, qPrintable(log));
        starten();
        QVERIFY(ruhig());
        QCOMPARE(m_settings->vocabulary(), danachHier);
        QCOMPARE(imOrdner(datei()), danachGeteilt);
    }

    // Another computer's list replaces ours, also when ours had more; ours is shared when it
    // changes, and our own writing is not taken for another computer's.
    void hinUndHer()
    {
        m_settings->setVocabulary(QStringLiteral("Aufmaß, Zarge"));
        QTest::ignoreMessage(QtInfoMsg, "Wortliste nach Sync-Ordner hochgeladen");
        starten();
        QVERIFY(ruhig());
        QSignalSpy geaendert(m_settings.get(), &AppSettings::vocabularyChanged);

        QTest::ignoreMessage(QtInfoMsg, "Wortliste aus Sync-Ordner übernommen");
        QVERIFY(ersetzen(datei(), json(QStringLiteral("Laibung"))));
        QTRY_COMPARE_WITH_TIMEOUT(m_settings->vocabulary(), QStringLiteral("Laibung"), 2000);

        m_settings->setVocabulary(QStringLiteral("Laibung, Ostkamp"));
        QVERIFY(ruhig());
        QCOMPARE(imOrdner(datei()), QStringLiteral("Laibung, Ostkamp"));
        const int vorher = int(geaendert.size());
        QTest::qWait(400); // any event of our own write has come by now
        QCOMPARE(int(geaendert.size()), vorher);
        QCOMPARE(m_settings->vocabulary(), QStringLiteral("Laibung, Ostkamp"));
    }

    // A file the sync tool is still writing is read only once it is complete; at start it
    // is never overwritten.
    void halbGeschrieben()
    {
        m_settings->setVocabulary(QStringLiteral("Aufmaß"));
        QVERIFY(schreiben(datei(), json(QStringLiteral("Zarge, Laibung")).left(12)));
        QTest::ignoreMessage(QtInfoMsg, "Wortliste im Sync-Ordner noch unvollständig – warte");
        starten();
        QVERIFY(ruhig());
        QCOMPARE(m_settings->vocabulary(), QStringLiteral("Aufmaß"));
        QCOMPARE(imOrdner(datei()), std::nullopt);
        // Changing the list here meanwhile does not overwrite it either.
        m_settings->setVocabulary(QStringLiteral("Aufmaß, Bad"));
        QVERIFY(ruhig());
        QCOMPARE(imOrdner(datei()), std::nullopt);

        QTest::ignoreMessage(QtInfoMsg, "Wortliste mit Sync-Ordner zusammengeführt");
        QVERIFY(schreiben(datei(), json(QStringLiteral("Zarge, Laibung"))));
        QTRY_COMPARE_WITH_TIMEOUT(m_settings->vocabulary(), QStringLiteral("Aufmaß, Bad, Zarge, Laibung"), 2000);
        QVERIFY(ruhig());
        QCOMPARE(imOrdner(datei()), QStringLiteral("Aufmaß, Bad, Zarge, Laibung"));

        // Half a file later on is ignored, the complete one taken.
        QVERIFY(schreiben(datei(), json(QStringLiteral("Zarge")).left(10)));
        QTest::qWait(400);
        QCOMPARE(m_settings->vocabulary(), QStringLiteral("Aufmaß, Bad, Zarge, Laibung"));
        QTest::ignoreMessage(QtInfoMsg, "Wortliste aus Sync-Ordner übernommen");
        QVERIFY(schreiben(datei(), json(QStringLiteral("Zarge"))));
        QTRY_COMPARE_WITH_TIMEOUT(m_settings->vocabulary(), QStringLiteral("Zarge"), 2000);
    }

    // After the first merge, a shared list without entries is a wiped or broken copy: ours
    // stays, and its next change is shared again.
    void leereGeteilteListe_data()
    {
        QTest::addColumn<QByteArray>("geteilt");
        QTest::newRow("empty") << json(QString());
        QTest::newRow("blank") << json(QStringLiteral(" , "));
        QTest::newRow("commas only") << json(QStringLiteral(",,,"));
    }
    void leereGeteilteListe()
    {
        QFETCH(QByteArray, geteilt);
        m_settings->setVocabulary(QStringLiteral("Aufmaß, Zarge"));
        QTest::ignoreMessage(QtInfoMsg, "Wortliste nach Sync-Ordner hochgeladen");
        starten();
        QVERIFY(ruhig());
        QVERIFY(ersetzen(datei(), geteilt));
        QTest::qWait(400);
        QVERIFY(ruhig());
        QCOMPARE(m_settings->vocabulary(), QStringLiteral("Aufmaß, Zarge"));
        m_settings->setVocabulary(QStringLiteral("Aufmaß, Zarge, Bad"));
        QVERIFY(ruhig());
        QCOMPARE(imOrdner(datei()), QStringLiteral("Aufmaß, Zarge, Bad"));
    }

    // A network folder sends no events: a list changed there since we last looked is merged
    // with ours, not overwritten by it.
    void geaendertOhneEreignis()
    {
        m_settings->setVocabulary(QStringLiteral("Aufmaß"));
        QTest::ignoreMessage(QtInfoMsg, "Wortliste nach Sync-Ordner hochgeladen");
        starten();
        QVERIFY(ruhig());
        // Changed there and here before any event is handled.
        QVERIFY(ersetzen(datei(), json(QStringLiteral("Aufmaß, Laibung"))));
        QTest::ignoreMessage(QtInfoMsg, "Wortliste mit Sync-Ordner zusammengeführt");
        m_settings->setVocabulary(QStringLiteral("Aufmaß, Bad"));
        QVERIFY(ruhig());
        QCOMPARE(m_settings->vocabulary(), QStringLiteral("Aufmaß, Bad, Laibung"));
        QCOMPARE(imOrdner(datei()), QStringLiteral("Aufmaß, Bad, Laibung"));
        // Any other setting changed pushes nothing.
        QVERIFY(ersetzen(datei(), json(QStringLiteral("Aufmaß, Bad, Laibung, Zarge"))));
        m_settings->setLanguage(QStringLiteral("en"));
        QVERIFY(!m_sync->beschaeftigt());
        QCOMPARE(imOrdner(datei()), QStringLiteral("Aufmaß, Bad, Laibung, Zarge"));
    }

    // Others write the folder while we write: what they put at the path after our read (a
    // link, a FIFO, a folder, another computer's list) is neither replaced nor followed.
    void ersetzenNurUeberDasGelesene_data()
    {
        QTest::addColumn<QString>("dazwischen");
        QTest::addColumn<QString>("fehler");
        QTest::newRow("nothing") << QString() << QString();
        QTest::newRow("link") << QStringLiteral("link") << QStringLiteral("keine gewöhnliche Datei");
        QTest::newRow("FIFO") << QStringLiteral("fifo") << QStringLiteral("keine gewöhnliche Datei");
        QTest::newRow("folder") << QStringLiteral("ordner") << QStringLiteral("keine gewöhnliche Datei");
        QTest::newRow("another list") << QStringLiteral("liste") << Dateien::inzwischenGeaendert;
    }
    void ersetzenNurUeberDasGelesene()
    {
        QFETCH(QString, dazwischen);
        QFETCH(QString, fehler);
        const QString fremd = m_vorher->filePath(QStringLiteral("fremd.txt"));
        QVERIFY(schreiben(fremd, "export PS1=x\n"));
        QVERIFY(schreiben(datei(), json(QStringLiteral("Zarge"))));
        const QByteArray gelesen = json(QStringLiteral("Zarge"));
        const QByteArray pfad = QFile::encodeName(datei());
        const auto nochGleich = [&] {
            if (!dazwischen.isEmpty())
                QFile::remove(datei());
            if (dazwischen == QStringLiteral("link"))
                QFile::link(fremd, datei());
            else if (dazwischen == QStringLiteral("fifo"))
                ::mkfifo(pfad.constData(), 0600);
            else if (dazwischen == QStringLiteral("ordner"))
                QDir().mkdir(datei());
            else if (dazwischen == QStringLiteral("liste"))
                schreiben(datei(), json(QStringLiteral("Zarge, Laibung")));
            const Dateien::Gelesen jetzt = Dateien::fremdLesen(datei(), SyncOrdnerDatei::maxBytes);
            return jetzt.art != Dateien::Art::inhalt || jetzt.inhalt == gelesen;
        };
        QCOMPARE(Dateien::fremdErsetzen(datei(), json(QStringLiteral("Zarge, Bad")), nochGleich), fehler);
        QFile f(fremd);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("export PS1=x\n"));
        if (dazwischen.isEmpty())
            QCOMPARE(imOrdner(datei()), QStringLiteral("Zarge, Bad"));
        else if (dazwischen == QStringLiteral("liste"))
            QCOMPARE(imOrdner(datei()), QStringLiteral("Zarge, Laibung"));
        else
            QCOMPARE(Dateien::art(datei()), Dateien::Art::keineDatei);
        // No temporary file of ours is left behind.
        QCOMPARE(QDir(m_ordner->path())
                     .entryList(QDir::Files | QDir::Hidden | QDir::System)
                     .filter(QStringLiteral(".velodikt")),
            QStringList());
    }

    // A list changed by another computer after we read the file is not overwritten: the write
    // is refused, and the next look at the file merges both.
    void aenderungZwischenLesenUndSchreiben()
    {
        m_settings->setVocabulary(QStringLiteral("Aufmaß"));
        QTest::ignoreMessage(QtInfoMsg, "Wortliste nach Sync-Ordner hochgeladen");
        starten();
        QVERIFY(ruhig());
        SyncOrdnerDatei datei(m_ordner->path());
        const SyncOrdnerDatei::Stand gelesen = QCoro::waitFor(datei.lesen());
        QCOMPARE(gelesen.liste, QStringLiteral("Aufmaß"));
        QVERIFY(ersetzen(this->datei(), json(QStringLiteral("Aufmaß, Laibung"))));
        QTest::ignoreMessage(QtInfoMsg, "Wortliste im Sync-Ordner inzwischen geändert – wird zusammengeführt");
        QVERIFY(!QCoro::waitFor(datei.schreiben(QStringLiteral("Aufmaß, Bad"), gelesen)));
        QCOMPARE(imOrdner(this->datei()), QStringLiteral("Aufmaß, Laibung"));
        // The sync itself takes the other computer's change in.
        QTRY_COMPARE(m_settings->vocabulary(), QStringLiteral("Aufmaß, Laibung"));
    }

    // The sync folder deleted and made again (a sync tool set up anew) is followed again.
    void ordnerNeuAngelegt()
    {
        m_settings->setVocabulary(QStringLiteral("Aufmaß"));
        starten();
        QVERIFY(ruhig());
        QCOMPARE(imOrdner(datei()), QStringLiteral("Aufmaß"));
        LogMitschnitt log;
        QVERIFY(QDir(m_ordner->path()).removeRecursively());
        // Made again only once the sync has seen it gone.
        QTRY_VERIFY(!log.von(QStringLiteral("velodikt.wortliste"))
                         .filter(QStringLiteral("Sync-Ordner verschwunden"))
                         .isEmpty());
        QVERIFY(QDir().mkdir(m_ordner->path()));
        QVERIFY(ersetzen(datei(), json(QStringLiteral("Zarge"))));
        QTRY_COMPARE(m_settings->vocabulary(), QStringLiteral("Zarge"));
        // And still afterwards.
        QVERIFY(ersetzen(datei(), json(QStringLiteral("Zarge, Laibung"))));
        QTRY_COMPARE(m_settings->vocabulary(), QStringLiteral("Zarge, Laibung"));
    }

    // Before the shared list replaces ours, ours is kept: the last five.
    void vorigeListeBehalten()
    {
        m_settings->setVocabulary(QStringLiteral("Eigen 0"));
        QTest::ignoreMessage(QtInfoMsg, "Wortliste nach Sync-Ordner hochgeladen");
        starten();
        QVERIFY(ruhig());
        const QDir vorher(m_vorher->filePath(QStringLiteral("wortliste-vorher")));
        for (int i = 1; i <= 7; ++i) {
            QTest::ignoreMessage(QtInfoMsg, "Wortliste aus Sync-Ordner übernommen");
            QVERIFY(ersetzen(datei(), json(QStringLiteral("Eigen %1").arg(i))));
            QTRY_COMPARE_WITH_TIMEOUT(m_settings->vocabulary(), QStringLiteral("Eigen %1").arg(i), 2000);
        }
        const QStringList dateien = vorher.entryList(QDir::Files, QDir::Name);
        QCOMPARE(dateien.size(), WortlistenSync::vorherAnzahl);
        QStringList inhalte;
        for (const QString& name : dateien) {
            QFile f(vorher.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            inhalte << QString::fromUtf8(f.readAll()).trimmed();
        }
        QCOMPARE(inhalte,
            QStringList({QStringLiteral("Eigen 2"), QStringLiteral("Eigen 3"), QStringLiteral("Eigen 4"),
                QStringLiteral("Eigen 5"), QStringLiteral("Eigen 6")}));
        QCOMPARE(QFileInfo(vorher.path()).permissions() & 0x0077, QFileDevice::Permissions());
    }

    // Others write the folder: whatever stands at the path instead of a file is neither read
    // nor replaced; syncing pauses with a note and goes on once a file is back.
    void keineGewoehnlicheDatei_data()
    {
        QTest::addColumn<QString>("art");
        QTest::newRow("link to another file of the user") << QStringLiteral("link");
        QTest::newRow("FIFO") << QStringLiteral("fifo");
        QTest::newRow("folder") << QStringLiteral("ordner");
    }
    void keineGewoehnlicheDatei()
    {
        QFETCH(QString, art);
        m_settings->setVocabulary(QStringLiteral("Aufmaß"));
        QTest::ignoreMessage(QtInfoMsg, "Wortliste nach Sync-Ordner hochgeladen");
        starten();
        QVERIFY(ruhig());
        QSignalSpy hinweis(m_sync.get(), &WortlistenSync::hinweisChanged);

        const QString fremd = m_vorher->filePath(QStringLiteral("bashrc"));
        QVERIFY(schreiben(fremd, "export PS1=x\n"));
        QVERIFY(QFile::remove(datei()));
        const QByteArray pfad = QFile::encodeName(datei());
        if (art == QStringLiteral("link"))
            QVERIFY(QFile::link(fremd, datei()));
        else if (art == QStringLiteral("fifo"))
            QCOMPARE(::mkfifo(pfad.constData(), 0600), 0);
        else
            QVERIFY(QDir().mkdir(datei()));
        QTest::ignoreMessage(QtWarningMsg,
            qPrintable(QStringLiteral("Keine gewöhnliche Datei im Sync-Ordner, Abgleich pausiert: %1").arg(datei())));
        QTRY_VERIFY_WITH_TIMEOUT(!m_sync->hinweis().isEmpty(), 2000);
        QVERIFY(m_sync->hinweis().contains(SyncOrdnerDatei::dateiName));

        // Changes here touch neither the file behind the link nor what stands there.
        m_settings->setVocabulary(QStringLiteral("Aufmaß, Bad"));
        QVERIFY(ruhig());
        QFile f(fremd);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("export PS1=x\n"));
        QCOMPARE(Dateien::art(datei()), Dateien::Art::keineDatei);
        QCOMPARE(m_settings->vocabulary(), QStringLiteral("Aufmaß, Bad"));

        // A file again: syncing goes on.
        if (art == QStringLiteral("ordner"))
            QVERIFY(QDir().rmdir(datei()));
        else
            QVERIFY(QFile::remove(datei()));
        QTest::ignoreMessage(QtInfoMsg, "Wortliste mit Sync-Ordner zusammengeführt");
        QVERIFY(ersetzen(datei(), json(QStringLiteral("Zarge"))));
        QTRY_COMPARE_WITH_TIMEOUT(m_settings->vocabulary(), QStringLiteral("Aufmaß, Bad, Zarge"), 2000);
        // The merged list is taken before it is written back, and reported after.
        QVERIFY(ruhig());
        QVERIFY(m_sync->hinweis().isEmpty());
        QCOMPARE(hinweis.size(), 2);
    }

    // Already there at start: nothing blocks, nothing is replaced.
    void fifoBeimStart()
    {
        QCOMPARE(::mkfifo(QFile::encodeName(datei()).constData(), 0600), 0);
        QTest::ignoreMessage(QtWarningMsg,
            qPrintable(QStringLiteral("Keine gewöhnliche Datei im Sync-Ordner, Abgleich pausiert: %1").arg(datei())));
        starten();
        QVERIFY(ruhig());
        QVERIFY(!m_sync->hinweis().isEmpty());
        QCOMPARE(Dateien::art(datei()), Dateien::Art::keineDatei);
    }

    // More than a word list ever is: never read whole, never overwritten.
    void zuGross()
    {
        QVERIFY(schreiben(datei(), json(QString(SyncOrdnerDatei::maxBytes, QLatin1Char('a')))));
        QTest::ignoreMessage(QtInfoMsg, "Wortliste im Sync-Ordner noch unvollständig – warte");
        starten();
        QVERIFY(ruhig());
        QCOMPARE(m_settings->vocabulary(), AppSettings::standardVocabulary());
        QCOMPARE(QFileInfo(datei()).size(), json(QString(SyncOrdnerDatei::maxBytes, QLatin1Char('a'))).size());
    }

    // The list is private: the file is the user's alone, whatever the umask.
    void nurFuerDenBenutzer()
    {
        const mode_t vorher = ::umask(022);
        QTest::ignoreMessage(QtInfoMsg, "Wortliste nach Sync-Ordner hochgeladen");
        starten();
        const bool fertig = ruhig();
        ::umask(vorher);
        QVERIFY(fertig);
        QCOMPARE(QFileInfo(datei()).permissions() & 0x0077, QFileDevice::Permissions());
        QCOMPARE(QDir(m_ordner->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void konfliktKopienBleibenUnberuehrt()
    {
        QTest::ignoreMessage(QtInfoMsg, "Wortliste nach Sync-Ordner hochgeladen");
        starten();
        QVERIFY(ruhig());
        const QString konflikt = m_ordner->filePath(QStringLiteral("velodikt-wortliste.sync-conflict-20261216.json"));
        QVERIFY(schreiben(konflikt, json(QStringLiteral("Fremd"))));
        QTest::qWait(400);
        QVERIFY(ruhig());
        QCOMPARE(m_settings->vocabulary(), AppSettings::standardVocabulary());
        QCOMPARE(imOrdner(konflikt), QStringLiteral("Fremd"));
        QCOMPARE(QDir(m_ordner->path()).entryList(QDir::Files).size(), 2);
    }

    // Without a folder nothing is written; choosing one later starts syncing.
    void ordnerSpaeterGewaehlt()
    {
        m_sync->start();
        m_settings->setVocabulary(QStringLiteral("Aufmaß"));
        QVERIFY(!QFile::exists(datei()));
        QVERIFY(schreiben(datei(), json(QStringLiteral("Zarge"))));
        QTest::ignoreMessage(QtInfoMsg, "Wortliste mit Sync-Ordner zusammengeführt");
        m_settings->setWortlisteOrdner(m_ordner->path());
        QVERIFY(ruhig());
        QCOMPARE(m_settings->vocabulary(), QStringLiteral("Aufmaß, Zarge"));
        QCOMPARE(imOrdner(datei()), QStringLiteral("Aufmaß, Zarge"));
        // And switching it off stops it.
        m_settings->setWortlisteOrdner(QString());
        m_settings->setVocabulary(QStringLiteral("Bad"));
        QVERIFY(!m_sync->beschaeftigt());
        QCOMPARE(imOrdner(datei()), QStringLiteral("Aufmaß, Zarge"));
    }

    // A stalled share holds up nothing: the file is read away from the program's thread, the
    // program goes on meanwhile, and what changed here meanwhile is merged once the share
    // answers.
    void stockenderOrdner()
    {
        StockenderLeser share(m_ordner->path());
        QVERIFY(stockendStarten(share));
        QVERIFY(!share.aufDemGuiFaden());

        QTimer uhr;
        QSignalSpy tick(&uhr, &QTimer::timeout);
        uhr.start(10);
        QVERIFY(tick.wait());
        m_settings->setVocabulary(QStringLiteral("Aufmaß, Bad"));
        QCOMPARE(m_settings->vocabulary(), QStringLiteral("Aufmaß, Bad"));
        QVERIFY(m_sync->beschaeftigt());
        QCOMPARE(share.gestartet(), 1);

        QTest::ignoreMessage(QtInfoMsg, "Wortliste mit Sync-Ordner zusammengeführt");
        share.loslassen();
        QVERIFY(ruhig());
        QCOMPARE(m_settings->vocabulary(), QStringLiteral("Aufmaß, Bad, Zarge"));
        QCOMPARE(imOrdner(datei()), QStringLiteral("Aufmaß, Bad, Zarge"));
        QVERIFY(!share.aufDemGuiFaden());
    }

    // Switching to another folder while the old one stalls: the new one is synced at once,
    // and the old one's late answer changes nothing.
    void andererOrdnerWaehrendEsStockt()
    {
        StockenderLeser share(m_ordner->path());
        QVERIFY(stockendStarten(share));

        QTemporaryDir neu;
        QVERIFY(schreiben(neu.filePath(SyncOrdnerDatei::dateiName), json(QStringLiteral("Laibung"))));
        QTest::ignoreMessage(QtInfoMsg, "Wortliste mit Sync-Ordner zusammengeführt");
        m_settings->setWortlisteOrdner(neu.path());
        QVERIFY(ruhig());
        QCOMPARE(m_settings->vocabulary(), QStringLiteral("Aufmaß, Laibung"));
        QCOMPARE(share.gestartet(), 1);
        share.loslassen();
        QTest::qWait(200); // the old share's late answer, were it taken
        QCOMPARE(m_settings->vocabulary(), QStringLiteral("Aufmaß, Laibung"));
        QCOMPARE(imOrdner(neu.filePath(SyncOrdnerDatei::dateiName)), QStringLiteral("Aufmaß, Laibung"));
        QCOMPARE(imOrdner(datei()), QStringLiteral("Zarge"));
    }
};

QTEST_GUILESS_MAIN(TestWortlistenSync)
#include "tst_wortlistensync.moc"
