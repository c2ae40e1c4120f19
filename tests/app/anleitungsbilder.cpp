// The README's pictures, taken from what a user sees once Velodikt is set up: an OpenAI key
// in the keyring, a dictation just done, an application with a mode of its own and a mode of
// the user's own. Written to the folder VELODIKT_TEST_BILDER names (`make bilder`: docs/);
// without it every case is skipped.
#include "EngineFakes.h"
#include "app/TraySymbol.h"
#include "core/AppSettings.h"
#include "core/DictationEngine.h"
#include "modes/AppModus.h"
#include "modes/EigeneModiSpeicher.h"
#include "platform/Plattform.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"
#include "ui/EigenerModusEditor.h"
#include "ui/EinstellungsFenster.h"
#include "ui/ModiEinstellungen.h"
#include "ui/UebersichtView.h"

#include <QCoroTask>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

namespace {

// A fixed path with "~", so the settings picture is the same whichever home directory it is taken
// in.
const QString modellOrdner = QStringLiteral("~/.local/share/velodikt/models/de-DE");

QString ordner()
{
    return qEnvironmentVariable("VELODIKT_TEST_BILDER");
}

// Grabs the widget itself, not the screen, and takes the image format from the ending of `name`. A
// failed save marks the case as failed, but QVERIFY only leaves this helper, so the caller goes on
// to its next picture.
void speichern(QWidget& w, const QString& name)
{
    // The rows are shown a turn after they are built.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(w.grab().save(ordner() + QLatin1Char('/') + name));
}

} // namespace

// Each case gets a fresh engine with fakes from init(). The windows are locals of the cases and
// refer into `m_welt`, so they are gone before cleanup() frees it.
class TestAnleitungsbilder : public QObject {
    Q_OBJECT

    std::unique_ptr<EngineMitFakes> m_welt;
    FakeDesktop m_desktop;

private Q_SLOTS:
    void init()
    {
        // An unset and an empty variable both end here. QSKIP in init() keeps the case itself from
        // running.
        if (ordner().isEmpty())
            QSKIP("nur mit VELODIKT_TEST_BILDER=<Ordner>");
        m_welt = std::make_unique<EngineMitFakes>();
        // Set up as the README describes: German, OpenAI's service, its key in the keyring.
        m_welt->geheimnisse->setItem(QStringLiteral("velodikt-openai"), "sk-proj-eingerichtet");
        m_welt->settings->setHasOpenAIKey(true);
        m_welt->settings->setSttEngine(QStringLiteral("openai"));
        m_welt->settings->setLanguage(QStringLiteral("de"));
        // The id has to match the running application below and the assignment made in
        // einstellungen(), so that all three mean the same program.
        m_desktop.setFokussiert(FokussierteAnwendung {4242, QStringLiteral("libreoffice-writer")});
        m_desktop.laufende = {AnwendungsEintrag {QStringLiteral("libreoffice-writer"),
            QStringLiteral("LibreOffice Writer"), QStringLiteral("libreoffice-writer")}};
    }
    void cleanup() { m_welt.reset(); }

    void uebersicht()
    {
        // The text the fake recognition hands back; it has to be set before the recording is
        // stopped and processed.
        m_welt->fabrik->erkennung
            = QStringLiteral("Im Bad fehlt noch die Zarge, Türblatt 86 mal 198,5. Bitte bis Freitag liefern.");
        m_welt->engine->startRecording(Mode::normal);
        m_welt->engine->stopAndProcess();
        // The dictation must be through before the overview is built, or the picture would show
        // one still in progress.
        QTRY_VERIFY(!m_welt->engine->isProcessing());
        UebersichtView::Aktionen aktionen {[] {}, [] {}};
        // The tray owns the overview from here on, so the picture is taken through
        // tray.uebersicht(). The two actions above do nothing.
        TraySymbol tray(*m_welt->engine, Plattform::trayEintrag(),
            std::make_unique<UebersichtView>(*m_welt->engine, *m_welt->settings, *m_welt->speicher, m_desktop,
                Tastenbeschriftung {}, std::move(aktionen)));
        tray.uebersichtUmschalten();
        QVERIFY(QTest::qWaitForWindowExposed(&tray.uebersicht()));
        speichern(tray.uebersicht(), QStringLiteral("uebersicht.png"));
    }

    void einstellungen()
    {
        EigenerModus angebot;
        angebot.name = QStringLiteral("Angebot");
        angebot.anweisung = QStringLiteral("Mach daraus einen freundlichen Angebotstext an einen Privatkunden: "
                                           "Leistungen als Liste, Maße und Mengen genau übernehmen, Sie-Form.");
        // Saving is a coroutine; waitFor turns the event loop until it is done, so the mode is
        // stored before the window is built.
        QVERIFY(QCoro::waitFor(m_welt->eigeneModi->sichern({angebot})));
        AppModusZuordnung writer;
        writer.appId = QStringLiteral("libreoffice-writer");
        writer.appName = QStringLiteral("LibreOffice Writer");
        writer.modus = QStringLiteral("aufmass");
        AppModus::speichern(*m_welt->speicher, {writer});

        // Both lambdas ignore their argument and give fixed answers, so the page does not depend
        // on which models this computer has.
        EinstellungsFenster fenster(*m_welt->settings, *m_welt->speicher, *m_welt->schluesselbund, *m_welt->eigeneModi,
            m_desktop, Tastenbeschriftung {},
            AllgemeinSeite::Modelle {[](const QString&) { return modellOrdner; }, [](const QString&) { return true; }});
        fenster.resize(900, 800);
        fenster.oeffnen();
        QVERIFY(QTest::qWaitForWindowExposed(&fenster));
        // The key is looked up in the background, so the picture waits until the settings know the
        // result.
        QTRY_VERIFY(m_welt->settings->schluesselBekannt());
        speichern(fenster, QStringLiteral("einstellungen-allgemein.png"));
        fenster.tabs()->setCurrentWidget(fenster.modi());
        // The modes page loads its content by itself; only after that is the page grabbed, without
        // the window around it.
        QTRY_VERIFY(fenster.modi()->geladen());
        speichern(*fenster.modi(), QStringLiteral("einstellungen-modi.png"));

        // Opens the same mode that was saved above, so the editor and the list in the pictures
        // agree.
        EigenerModusEditor editor(angebot, false);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        speichern(editor, QStringLiteral("eigener-modus.png"));
    }
};

QTEST_MAIN(TestAnleitungsbilder)
#include "anleitungsbilder.moc"
