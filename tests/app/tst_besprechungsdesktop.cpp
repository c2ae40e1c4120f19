// What a meeting asks of the desktop, on a real X server and session bus: the consent
// question answered with the mouse and the keyboard, a file manager that shows files
// (a stand-in on the session bus), and the folder opened where there is none.
#include "app/BesprechungsDesktop.h"

#include <QApplication>
#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Answers org.freedesktop.FileManager1.ShowItems as a file manager does.
class Dateimanager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Grows with each call, so comparing the whole list also shows that nothing was asked for
    // twice.
    QStringList gezeigt;

public Q_SLOTS:
    // Name and parameters are the D-Bus method itself, since the slots are exported as they stand.
    // `startupId` has to stay although it is unused, or the signature would no longer match the
    // call.
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        gezeigt << uris;
    }
};

// A file that does not exist yet reads as an empty string, so a case can poll until the opener has
// written it.
QString lesen(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TestBesprechungsDesktop : public QObject {
    Q_OBJECT

    QTemporaryDir m_ordner;

    QString geoeffnet() const { return lesen(m_ordner.filePath(QStringLiteral("geoeffnet.txt"))); }

    // Asks, and answers with `antworten` once the question is on the screen.
    bool fragen(
        BesprechungsDesktop& desktop, const std::function<void(QMessageBox&)>& antworten, Erkennungsweg weg = {})
    {
        // The coroutine runs at once up to its first wait, which puts the question up. The task is
        // kept and awaited only after the answer, as waiting here would block before anyone could
        // click.
        auto frage = desktop.einverstanden(weg);
        if (!QTest::qWaitFor([&] { return desktop.offeneFrage() && desktop.offeneFrage()->isVisible(); }, 5000))
            return false;
        // `antworten` has to close the question, because the wait below has no time limit of its
        // own.
        antworten(*desktop.offeneFrage());
        return QCoro::waitFor(frage);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure in initTestCase() stops the whole run, so no case starts without the test
        // services.
        QVERIFY2(qEnvironmentVariableIsSet("VELODIKT_TEST_SERVICES"), "über scripts/start-test-services starten");
        // A file opener that notes what it is asked to open, first on the path.
        const QString opener = m_ordner.filePath(QStringLiteral("xdg-open"));
        QFile f(opener);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Adds one line per call with the first argument as it was given. arg() fills in only %1;
        // the %s stays for the shell's printf.
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n")
                    .arg(m_ordner.filePath(QStringLiteral("geoeffnet.txt")))
                    .toUtf8());
        // Writes out the buffer and gives up the write handle; Linux refuses to run a file that is
        // still open for writing.
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("PATH", m_ordner.path().toLocal8Bit() + ':' + qgetenv("PATH"));
    }

    void einverstandenMitDerMaus()
    {
        BesprechungsDesktop desktop;
        const bool ja = fragen(desktop, [](QMessageBox& frage) {
            QCOMPARE(frage.text(), QStringLiteral("Besprechung aufnehmen?"));
            QVERIFY(frage.informativeText().contains(QStringLiteral("dieses Computers")));
            QVERIFY(!frage.informativeText().contains(QStringLiteral("Mac")));
            QVERIFY(frage.windowFlags() & Qt::WindowStaysOnTopHint);
            // The default button is the one Enter presses, so this also holds that Enter means
            // consent.
            auto* starten = qobject_cast<QPushButton*>(frage.defaultButton());
            QVERIFY(starten);
            QCOMPARE(starten->text(), QStringLiteral("Alle sind einverstanden – starten"));
            QTest::mouseClick(starten, Qt::LeftButton);
        });
        QVERIFY(ja);
        // The question may go away only a turn of the event loop after the answer, hence the
        // polling.
        QTRY_VERIFY(!desktop.offeneFrage());
    }

    // Where the text is recognised is said before anyone agrees.
    void wohinDieAufnahmeGeht_data()
    {
        using Art = Erkennungsweg::Art;
        QTest::addColumn<Erkennungsweg>("weg");
        QTest::addColumn<QString>("gesagt");
        QTest::addColumn<QString>("nicht");
        // The full stop in "OpenAI." matters: it matches the end of the sentence the service row
        // expects, "an OpenAI.", and so proves that sentence is absent here.
        QTest::newRow("this computer") << Erkennungsweg {} << QStringLiteral("auf diesem Computer erkannt")
                                       << QStringLiteral("OpenAI.");
        QTest::newRow("no model") << Erkennungsweg {Art::nurAufnahme, {}, false}
                                  << QStringLiteral("Es gibt nur die Aufnahme, keine Mitschrift.")
                                  << QStringLiteral("auf diesem Computer erkannt");
        // Differs from the row before only in the last field, which makes the question name the
        // missing key as the reason.
        QTest::newRow("no model, no key")
            << Erkennungsweg {Art::nurAufnahme, {}, true} << QStringLiteral("fehlt der OpenAI-Key")
            << QStringLiteral("auf diesem Computer erkannt");
        QTest::newRow("OpenAI") << Erkennungsweg {Art::dienst, QStringLiteral("OpenAI"), false}
                                << QStringLiteral("Die Aufnahme geht zur Texterkennung an OpenAI.")
                                << QStringLiteral("auf diesem Computer erkannt");
    }
    void wohinDieAufnahmeGeht()
    {
        QFETCH(Erkennungsweg, weg);
        QFETCH(QString, gesagt);
        QFETCH(QString, nicht);
        BesprechungsDesktop desktop;
        const bool ja = fragen(
            desktop,
            [&](QMessageBox& frage) {
                // The second argument prints the whole text on failure, as the phrase alone would
                // not show what was said instead.
                QVERIFY2(frage.informativeText().contains(gesagt), qPrintable(frage.informativeText()));
                QVERIFY(!frage.informativeText().contains(nicht));
                // Ends the question once the text is checked; that is why `ja` is false in every
                // row.
                frage.reject();
            },
            weg);
        QVERIFY(!ja);
    }

    // Every way of not agreeing counts as no.
    void nichtEinverstanden_data()
    {
        QTest::addColumn<QString>("weg");
        QTest::newRow("Abbrechen") << QStringLiteral("Abbrechen");
        QTest::newRow("Escape") << QStringLiteral("Escape");
        QTest::newRow("closed") << QStringLiteral("schliessen");
    }
    void nichtEinverstanden()
    {
        QFETCH(QString, weg);
        BesprechungsDesktop desktop;
        const bool ja = fragen(desktop, [&](QMessageBox& frage) {
            if (weg == QStringLiteral("Abbrechen")) {
                // The button is found by its label, so the row also fails to get its answer if the
                // label changes.
                for (QAbstractButton* knopf : frage.buttons())
                    if (knopf->text() == QStringLiteral("Abbrechen"))
                        QTest::mouseClick(knopf, Qt::LeftButton);
            } else if (weg == QStringLiteral("Escape")) {
                // QMessageBox ignores Escape and closing when it knows no escape button, so this
                // row and the next also depend on the question having one.
                QTest::keyClick(&frage, Qt::Key_Escape);
            } else {
                frage.close();
            }
        });
        QVERIFY(!ja);
    }

    void oeffnenMitDerStandardanwendung()
    {
        BesprechungsDesktop desktop;
        // The file is never created; only the address passed to the opener counts. The spaces in
        // the name are deliberate, see the encoding below.
        const QString datei = m_ordner.filePath(QStringLiteral("2026-03-14 09-58 Besprechung.md"));
        desktop.oeffnen(datei);
        // The opener is a process of its own, so its note turns up later. Fully encoded, each
        // space is %20: the name ends in "09-58%20Besprechung.md".
        QTRY_VERIFY(geoeffnet().contains(QUrl::fromLocalFile(datei).toString(QUrl::FullyEncoded)));
    }

    void zeigenImDateimanager()
    {
        const QString datei = m_ordner.filePath(QStringLiteral("Aufnahme (1).wav"));
        Dateimanager manager;
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The object is registered before the name, so whoever finds the name on the bus also
        // finds the object behind it.
        QVERIFY(bus.registerObject(
            QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        BesprechungsDesktop desktop;
        desktop.imOrdnerZeigen(datei);
        // The slot runs from this process's event loop, which the polling keeps turning. Equality
        // means exactly one address was shown.
        QTRY_COMPARE(manager.gezeigt, QStringList {QUrl::fromLocalFile(datei).toString()});
        // The name must be free again, because the next case requires a bus without a file
        // manager.
        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }

    // Without a file manager on the bus the folder opens instead.
    void ohneDateimanagerDerOrdner()
    {
        // Checks the precondition: with a file manager on the bus the fallback would not be
        // reached.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.FileManager1")));
        // The folder is real but the recording in it is not; what has to reach the opener is the
        // folder's address.
        const QString ordner = m_ordner.filePath(QStringLiteral("Besprechungen"));
        QVERIFY(QDir().mkpath(ordner));
        BesprechungsDesktop desktop;
        desktop.imOrdnerZeigen(ordner + QStringLiteral("/Aufnahme.wav"));
        QTRY_VERIFY(geoeffnet().contains(QUrl::fromLocalFile(ordner).toString(QUrl::FullyEncoded)));
    }
};

QTEST_MAIN(TestBesprechungsDesktop)
#include "tst_besprechungsdesktop.moc"
