// The word list shared through a sync folder, on the real file system: merged at start,
// another computer's change taken over, our own changes shared, and files that are half
// written or someone else's left alone.
#include "core/AppSettings.h"
#include "platform/fake/FakeDefaultsStore.h"
#include "vocabulary/WortlistenSync.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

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

} // namespace

class TestWortlistenSync : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_ordner;
    std::unique_ptr<FakeDefaultsStore> m_defaults;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<WortlistenSync> m_sync;

    QString datei() const { return m_ordner->filePath(SyncOrdnerDatei::dateiName); }
    void starten()
    {
        m_settings->setWortlisteOrdner(m_ordner->path());
        m_sync->start();
    }

private Q_SLOTS:
    void init()
    {
        m_ordner = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<FakeDefaultsStore>();
        m_settings = std::make_unique<AppSettings>(*m_defaults);
        m_sync = std::make_unique<WortlistenSync>(*m_defaults, *m_settings);
    }
    void cleanup()
    {
        m_sync.reset();
        m_settings.reset();
        m_defaults.reset();
        m_ordner.reset();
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
        QSignalSpy geaendert(m_settings.get(), &AppSettings::vocabularyChanged);

        QTest::ignoreMessage(QtInfoMsg, "Wortliste aus Sync-Ordner übernommen");
        QVERIFY(ersetzen(datei(), json(QStringLiteral("Laibung"))));
        QTRY_COMPARE_WITH_TIMEOUT(m_settings->vocabulary(), QStringLiteral("Laibung"), 2000);

        m_settings->setVocabulary(QStringLiteral("Laibung, Ostkamp"));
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
        QCOMPARE(m_settings->vocabulary(), QStringLiteral("Aufmaß"));
        QCOMPARE(imOrdner(datei()), std::nullopt);
        // Changing the list here meanwhile does not overwrite it either.
        m_settings->setVocabulary(QStringLiteral("Aufmaß, Bad"));
        QCOMPARE(imOrdner(datei()), std::nullopt);

        QTest::ignoreMessage(QtInfoMsg, "Wortliste mit Sync-Ordner zusammengeführt");
        QVERIFY(schreiben(datei(), json(QStringLiteral("Zarge, Laibung"))));
        QTRY_COMPARE_WITH_TIMEOUT(m_settings->vocabulary(), QStringLiteral("Aufmaß, Bad, Zarge, Laibung"), 2000);
        QCOMPARE(imOrdner(datei()), QStringLiteral("Aufmaß, Bad, Zarge, Laibung"));

        // Half a file later on is ignored, the complete one taken.
        QVERIFY(schreiben(datei(), json(QStringLiteral("Zarge")).left(10)));
        QTest::qWait(400);
        QCOMPARE(m_settings->vocabulary(), QStringLiteral("Aufmaß, Bad, Zarge, Laibung"));
        QTest::ignoreMessage(QtInfoMsg, "Wortliste aus Sync-Ordner übernommen");
        QVERIFY(schreiben(datei(), json(QStringLiteral("Zarge"))));
        QTRY_COMPARE_WITH_TIMEOUT(m_settings->vocabulary(), QStringLiteral("Zarge"), 2000);
    }

    void konfliktKopienBleibenUnberuehrt()
    {
        QTest::ignoreMessage(QtInfoMsg, "Wortliste nach Sync-Ordner hochgeladen");
        starten();
        const QString konflikt = m_ordner->filePath(QStringLiteral("velodikt-wortliste.sync-conflict-20261216.json"));
        QVERIFY(schreiben(konflikt, json(QStringLiteral("Fremd"))));
        QTest::qWait(400);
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
        QCOMPARE(m_settings->vocabulary(), QStringLiteral("Aufmaß, Zarge"));
        QCOMPARE(imOrdner(datei()), QStringLiteral("Aufmaß, Zarge"));
        // And switching it off stops it.
        m_settings->setWortlisteOrdner(QString());
        m_settings->setVocabulary(QStringLiteral("Bad"));
        QCOMPARE(imOrdner(datei()), QStringLiteral("Aufmaß, Zarge"));
    }
};

QTEST_GUILESS_MAIN(TestWortlistenSync)
#include "tst_wortlistensync.moc"
