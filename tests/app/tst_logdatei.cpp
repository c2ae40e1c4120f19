// The log file as the program writes it: lines from several threads at once stay whole.
#include "app/LogDatei.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

Q_LOGGING_CATEGORY(lcTest, "velodikt.test")

class TestLogDatei : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void zeilenAusVielenThreadsBleibenGanz()
    {
        QTemporaryDir ordner;
        const QString pfad = ordner.filePath(QStringLiteral("state/velodikt/velodikt.log"));
        LogDatei::einrichten(pfad);

        constexpr int threads = 4;
        constexpr int zeilen = 500;
        const QString fuellung(200, QLatin1Char('x'));
        QList<QThread*> laeufer;
        for (int t = 0; t < threads; ++t)
            laeufer << QThread::create([t, &fuellung] {
                for (int i = 0; i < zeilen; ++i)
                    qCInfo(lcTest).noquote() << QStringLiteral("faden %1 zeile %2 %3").arg(t).arg(i).arg(fuellung);
            });
        for (QThread* l : laeufer)
            l->start();
        for (QThread* l : laeufer) {
            QVERIFY(l->wait(60000));
            delete l;
        }
        qInstallMessageHandler(nullptr);

        QFile datei(pfad);
        QVERIFY(datei.open(QIODevice::ReadOnly));
        const QList<QByteArray> gelesen = datei.readAll().split('\n');
        const QRegularExpression form(QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} velodikt\\.test info: faden \\d zeile \\d+ x{200}$"));
        int ganz = 0;
        for (const QByteArray& zeile : gelesen)
            if (!zeile.isEmpty()) {
                QVERIFY2(form.match(QString::fromUtf8(zeile)).hasMatch(), zeile.constData());
                ++ganz;
            }
        QCOMPARE(ganz, threads * zeilen);
    }
};

QTEST_GUILESS_MAIN(TestLogDatei)
#include "tst_logdatei.moc"
