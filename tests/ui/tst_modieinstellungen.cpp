// The "Modi je App" tab against an in-memory desktop, settings store and keyring:
// assignments, the list of running applications, custom modes and their editor.
#include "core/Schluesselbund.h"
#include "modes/AppModus.h"
#include "modes/EigeneModi.h"
#include "modes/EigeneModiSpeicher.h"
#include "platform/Tastenbeschriftung.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"
#include "platform/freedesktop/PortalTastatur.h"
#include "platform/wayland/SwayTastatur.h"
#include "ui/AppSymbol.h"
#include "ui/ModiEinstellungen.h"

#include <QAccessible>
#include <QComboBox>
#include <QCoreApplication>
#include <QCoroTask>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <future>
#include <mutex>
#include <optional>

namespace {

// For a look by eye: VELODIKT_TEST_BILDER=<folder>.
void bild(QWidget& w, const QString& name)
{
    if (const QString ordner = qEnvironmentVariable("VELODIKT_TEST_BILDER"); !ordner.isEmpty()) {
        w.resize(std::max(w.width(), 600), std::max(w.height(), 480));
        // The rows are shown a turn after they are built.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        w.grab().save(ordner + QLatin1Char('/') + name);
    }
}

EigenerModus modus(const QString& name)
{
    EigenerModus m;
    m.name = name;
    m.anweisung = QStringLiteral("Mach daraus ") + name;
    return m;
}

template<typename T> T* mitText(const QWidget& in, const QString& text)
{
    for (T* w : in.findChildren<T*>())
        if (w->text() == text && w->isVisibleTo(&in))
            return w;
    return nullptr;
}

// A keyring that answers only when told to, then as the fake does.
class LangsamerSpeicher final : public SecretItems {
public:
    explicit LangsamerSpeicher(SecretItems& echt)
        : m_echt(echt)
    { }
    void freigeben()
    {
        std::call_once(m_einmal, [this] { m_los.set_value(); });
    }
    std::expected<std::optional<QByteArray>, SchluesselbundFehler> lesen(const QString& service) override
    {
        m_frei.wait();
        return m_echt.lesen(service);
    }
    std::expected<void, SchluesselbundFehler> schreiben(const QString& service, const QByteArray& daten) override
    {
        return m_echt.schreiben(service, daten);
    }

private:
    SecretItems& m_echt;
    std::promise<void> m_los;
    std::shared_future<void> m_frei = m_los.get_future().share();
    std::once_flag m_einmal;
};

} // namespace

class TestModiEinstellungen : public QObject {
    Q_OBJECT

    FakeSecretItems m_geheimnisse;
    // Made anew for each test: its end waits for reads of the last test still running.
    std::optional<Schluesselbund> m_schluesselbund;
    std::unique_ptr<EigeneModiSpeicher> m_eigene;
    std::unique_ptr<FakeEinstellungsSpeicher> m_speicher;
    FakeDesktop m_desktop;

    // The tab once the custom modes came from the keyring.
    std::unique_ptr<ModiEinstellungen> tab(Tastenbeschriftung tasten = {})
    {
        auto t = std::make_unique<ModiEinstellungen>(m_desktop, *m_speicher, *m_eigene, std::move(tasten));
        if (!QTest::qWaitFor([&] { return t->geladen(); }, 10000))
            return nullptr;
        t->show();
        return t;
    }
    void gespeichert(const QList<EigenerModus>& liste) { QVERIFY(QCoro::waitFor(m_eigene->sichern(liste))); }
    // The custom mode "Kurz" stored, and Kate assigned to `modus` (its mode text by default).
    EigenerModus kateMitKurz(std::optional<QString> modus = std::nullopt)
    {
        const EigenerModus kurz = ::modus(QStringLiteral("Kurz"));
        gespeichert({kurz});
        AppModusZuordnung app;
        app.appId = QStringLiteral("org.kde.kate");
        app.appName = QStringLiteral("Kate");
        app.modus = modus.value_or(QStringLiteral("eigen:") + kurz.id.toString(QUuid::WithoutBraces).toUpper());
        AppModus::speichern(*m_speicher, {app});
        return kurz;
    }

private Q_SLOTS:
    void init()
    {
        m_eigene.reset();
        m_schluesselbund.reset();
        m_geheimnisse = FakeSecretItems();
        m_schluesselbund.emplace(m_geheimnisse);
        m_eigene = std::make_unique<EigeneModiSpeicher>(*m_schluesselbund);
        QCoro::waitFor(m_eigene->vorladen()); // as at the start of the program
        m_speicher = std::make_unique<FakeEinstellungsSpeicher>();
        m_desktop.laufende.clear();
        m_desktop.installierte.clear();
    }

    // The explanation names the keys of the desktop it runs on.
    void erklaerungNenntDieTasten_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("text");
        QTest::newRow("X11") << QStringLiteral("X11")
                             << QStringLiteral(
                                    "Die Umschreiben-Taste (rechte Super-Taste halten) und Strg + Alt + R "
                                    "nutzen in diesen Apps den gewählten Modus, überall sonst Velo Plus. Alt "
                                    "Gr bleibt immer Velo (1:1), Strg rechts und die Strg + Alt-Kürzel "
                                    "bleiben, wie sie sind.");
        QTest::newRow("sway") << QStringLiteral("sway")
                              << QStringLiteral("Die Umschreiben-Taste (rechte Super-Taste halten) und Strg + Alt + R "
                                                "nutzen in diesen Apps den gewählten Modus, überall sonst Velo Plus. "
                                                "Strg rechts bleibt immer Velo (1:1), die Strg + Alt-Kürzel bleiben, "
                                                "wie sie sind.");
        QTest::newRow("Plasma") << QStringLiteral("Plasma")
                                << QStringLiteral(
                                       "Die Umschreiben-Taste (Super+Umschalt+Leertaste halten) und Strg + "
                                       "Alt + R nutzen in diesen Apps den gewählten Modus, überall sonst Velo "
                                       "Plus. Super+Leertaste bleibt immer Velo (1:1), die Strg + Alt-Kürzel "
                                       "bleiben, wie sie sind.");
    }
    void erklaerungNenntDieTasten()
    {
        QFETCH(QString, desktop);
        QFETCH(QString, text);
        const auto t = tab(desktop == QStringLiteral("sway") ? SwayTastatur::tasten()
                : desktop == QStringLiteral("Plasma")        ? PortalTastatur::tasten()
                                                             : Tastenbeschriftung());
        QVERIFY(t);
        QVERIFY(mitText<QLabel>(*t, text));
    }

    // Running applications: without the assigned ones, once each, sorted by name without
    // regard to case; adding one that is assigned already changes nothing.
    void laufendeApps()
    {
        m_desktop.laufende = {{QStringLiteral("zeta"), QStringLiteral("Zeta"), {}},
            {QStringLiteral("org.gnome.TextEditor"), QStringLiteral("texteditor"), {}},
            {QStringLiteral("firefox-esr"), QStringLiteral("Firefox ESR"), {}},
            {QStringLiteral("zeta"), QStringLiteral("Zeta"), {}}};
        AppModusZuordnung firefox;
        firefox.appId = QStringLiteral("firefox-esr");
        firefox.appName = QStringLiteral("Firefox ESR");
        AppModus::speichern(*m_speicher, {firefox});
        const auto t = tab();
        QVERIFY(t);
        QStringList namen;
        for (const AnwendungsEintrag& a : t->laufendeApps())
            namen << a.name;
        QCOMPARE(namen, QStringList({QStringLiteral("texteditor"), QStringLiteral("Zeta")}));

        t->hinzufuegen(QStringLiteral("firefox-esr"), QStringLiteral("Firefox (nochmal)"));
        QCOMPARE(AppModus::zuordnungen(*m_speicher), QList<AppModusZuordnung>({firefox}));
        t->hinzufuegen(QStringLiteral("zeta"), QStringLiteral("Zeta"));
        QCOMPARE(AppModus::zuordnungen(*m_speicher).size(), 2);
        QCOMPARE(AppModus::zuordnungen(*m_speicher).last().modus, QStringLiteral("plus"));
        const auto entfernenDa = [&] {
            for (QToolButton* knopf : t->findChildren<QToolButton*>())
                if (knopf->accessibleName() == QStringLiteral("Zuordnung für Zeta entfernen"))
                    return true;
            return false;
        };
        QTRY_VERIFY(entfernenDa());
    }

    // "Andere App wählen…": the installed applications by name; "Zuordnen" assigns the
    // chosen one, and choosing an assigned one again changes nothing.
    void andereAppWaehlen()
    {
        m_desktop.installierte = {{QStringLiteral("org.kde.kate"), QStringLiteral("Kate"), {}},
            {QStringLiteral("gimp"), QStringLiteral("GIMP"), {}}, {QStringLiteral("anki"), QStringLiteral("anki"), {}}};
        const auto t = tab();
        QVERIFY(t);
        const auto waehlen = [&](const QString& name) {
            t->appWaehlen();
            QDialog* dialog = t->findChild<QDialog*>();
            QListWidget* liste = dialog ? dialog->findChild<QListWidget*>() : nullptr;
            QVERIFY(liste);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Andere App wählen…"));
            QStringList namen;
            for (int i = 0; i < liste->count(); ++i)
                namen << liste->item(i)->text();
            QCOMPARE(namen, QStringList({QStringLiteral("anki"), QStringLiteral("GIMP"), QStringLiteral("Kate")}));
            QPushButton* zuordnen = mitText<QPushButton>(*dialog, QStringLiteral("Zuordnen"));
            QVERIFY(zuordnen && !zuordnen->isEnabled());
            liste->setCurrentRow(int(namen.indexOf(name)));
            QVERIFY(zuordnen->isEnabled());
            zuordnen->click();
            QTRY_VERIFY(!t->findChild<QDialog*>());
        };
        waehlen(QStringLiteral("GIMP"));
        QCOMPARE(AppModus::zuordnungen(*m_speicher).size(), 1);
        QCOMPARE(AppModus::zuordnungen(*m_speicher).first().appId, QStringLiteral("gimp"));
        QCOMPARE(AppModus::zuordnungen(*m_speicher).first().appName, QStringLiteral("GIMP"));
        const auto vorher = AppModus::zuordnungen(*m_speicher);
        waehlen(QStringLiteral("GIMP"));
        QCOMPARE(AppModus::zuordnungen(*m_speicher), vorher);
    }

    // Assignments changed in the settings file by someone else show at once.
    void folgtDerDatei()
    {
        const auto t = tab();
        QVERIFY(t);
        QVERIFY(mitText<QLabel>(*t, QStringLiteral("Noch keine App zugeordnet.")));
        AppModusZuordnung app;
        app.appId = QStringLiteral("gimp");
        app.appName = QStringLiteral("GIMP");
        AppModus::speichern(*m_speicher, {app});
        QTRY_COMPARE(t->zuordnungen(), QList<AppModusZuordnung>({app}));
        QTRY_VERIFY(mitText<QLabel>(*t, QStringLiteral("GIMP")));
    }

    // The picker stores what is chosen; its entries list the custom modes after a divider.
    void modusWaehlen()
    {
        const EigenerModus kurz = kateMitKurz(QStringLiteral("plus"));
        const auto t = tab();
        QVERIFY(t);
        QComboBox* wahl = t->findChild<QComboBox*>();
        QVERIFY(wahl);
        QCOMPARE(wahl->currentText(), QStringLiteral("Velo Plus"));
        QCOMPARE(wahl->count(), 7); // five modes, the divider, one custom mode
        QCOMPARE(wahl->itemText(6), QStringLiteral("Eigener Modus: Kurz"));
        bild(*t, QStringLiteral("einstellungen-modi.png"));
        wahl->setCurrentIndex(6);
        Q_EMIT wahl->activated(6);
        QCOMPARE(AppModus::zuordnungen(*m_speicher).first().modus,
            QStringLiteral("eigen:") + kurz.id.toString(QUuid::WithoutBraces).toUpper());
    }

    // Built once: a choice and a new custom mode update the rows in place. The picker just
    // used stays with the keyboard focus, and its entries follow the custom modes.
    void zeilenBleiben()
    {
        kateMitKurz(QStringLiteral("plus"));
        const auto t = tab();
        QVERIFY(t);
        const QPointer<QComboBox> wahl = t->findChild<QComboBox*>();
        QVERIFY(wahl);
        wahl->setFocus();
        wahl->setCurrentIndex(wahl->findData(QStringLiteral("emoji")));
        Q_EMIT wahl->activated(wahl->currentIndex());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(wahl);
        QCOMPARE(wahl->currentText(), QStringLiteral("Emoji Mode"));

        QSignalSpy gezeigt(t.get(), &ModiEinstellungen::neuGezeigt);
        QCoro::waitFor(t->sichern(modus(QStringLiteral("Lang"))));
        QTRY_VERIFY(!gezeigt.isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(wahl);
        QCOMPARE(wahl->itemText(wahl->count() - 1), QStringLiteral("Eigener Modus: Lang"));
        QCOMPARE(wahl->currentText(), QStringLiteral("Emoji Mode"));
        QCOMPARE(t->focusWidget(), wahl.data());
    }

    // Deleting a custom mode that an application uses turns that assignment into Velo Plus.
    void loeschenMachtVeloPlus()
    {
        kateMitKurz();
        const auto t = tab();
        QVERIFY(t);
        QCOMPARE(t->findChild<QComboBox*>()->currentText(), QStringLiteral("Eigener Modus: Kurz"));
        QToolButton* loeschen = nullptr;
        for (QToolButton* knopf : t->findChildren<QToolButton*>())
            if (knopf->accessibleName() == QStringLiteral("Kurz löschen"))
                loeschen = knopf;
        QVERIFY(loeschen);
        QSignalSpy gezeigt(t.get(), &ModiEinstellungen::neuGezeigt);
        loeschen->click();
        QTRY_VERIFY(!gezeigt.isEmpty()); // (may come before the wait, when the keyring is quick)
        QVERIFY(t->eigene().isEmpty());
        QCOMPARE(t->zuordnungen().first().modus, QStringLiteral("plus"));
        QCOMPARE(AppModus::zuordnungen(*m_speicher).first().modus, QStringLiteral("plus"));
        QTRY_COMPARE(t->findChild<QComboBox*>()->currentText(), QStringLiteral("Velo Plus"));
    }

    // At most 8 custom modes: with 8 the button makes way for the note.
    void hoechstensAcht_data()
    {
        QTest::addColumn<int>("anzahl");
        QTest::addColumn<bool>("knopf");
        QTest::newRow("7") << 7 << true;
        QTest::newRow("8") << 8 << false;
    }
    void hoechstensAcht()
    {
        QFETCH(int, anzahl);
        QFETCH(bool, knopf);
        QList<EigenerModus> liste;
        for (int i = 0; i < anzahl; ++i)
            liste.append(modus(QStringLiteral("M%1").arg(i)));
        gespeichert(liste);
        const auto t = tab();
        QVERIFY(t);
        QCOMPARE(t->eigene().size(), anzahl);
        QTRY_COMPARE(mitText<QPushButton>(*t, QStringLiteral("Neuer eigener Modus")) != nullptr, knopf);
        QTRY_COMPARE(mitText<QLabel>(*t, QStringLiteral("Höchstens 8 eigene Modi")) != nullptr, !knopf);
    }

    // The editor: too long a name blocks "Sichern" with the reason; a template keeps the
    // id, so saving replaces the edited mode.
    void editor()
    {
        const EigenerModus kurz = modus(QStringLiteral("Kurz"));
        gespeichert({kurz});
        const auto t = tab();
        QVERIFY(t);
        EigenerModusEditor e(kurz, false);
        e.name()->setText(QStringLiteral("Elf Zeichen"));
        QVERIFY(!e.sichernKnopf()->isEnabled());
        e.show();
        bild(e, QStringLiteral("editor.png"));
        QCOMPARE(e.hinweis(), QStringLiteral("Name zu lang – höchstens 10 Zeichen"));
        e.name()->setText(QStringLiteral("Zehn Zeich"));
        QVERIFY(e.sichernKnopf()->isEnabled());

        const EigeneModi::Vorlage& vorlage = EigeneModi::vorlagen().first();
        e.vorlageEinsetzen(vorlage.modus);
        QCOMPARE(e.ergebnis().id, kurz.id);
        QCOMPARE(e.ergebnis().name, vorlage.modus.name);
        QCOMPARE(e.ergebnis().anweisung, vorlage.modus.anweisung.trimmed());
        e.anweisung()->setPlainText(QStringLiteral("  Mach es kurz.\n"));
        QCOMPARE(e.ergebnis().anweisung, QStringLiteral("Mach es kurz."));

        QSignalSpy gezeigt(t.get(), &ModiEinstellungen::neuGezeigt);
        t->sichern(e.ergebnis());
        QTRY_VERIFY(!gezeigt.isEmpty()); // (may come before the wait, when the keyring is quick)
        QCOMPARE(t->eigene().size(), 1);
        QCOMPARE(t->eigene().first().id, kurz.id);
        QCOMPARE(t->eigene().first().name, vorlage.modus.name);
        QCOMPARE(m_eigene->bekannte(), t->eigene());
    }

    // A keyring that refuses: the orange line, and the list as it was.
    void speichernScheitert()
    {
        const auto t = tab();
        QVERIFY(t);
        m_geheimnisse.failNext(SchluesselbundFehler::fehlgeschlagen);
        QSignalSpy gezeigt(t.get(), &ModiEinstellungen::neuGezeigt);
        t->sichern(modus(QStringLiteral("Neu")));
        QTRY_VERIFY(!gezeigt.isEmpty()); // (may come before the wait, when the keyring is quick)
        QCOMPARE(t->fehler(), std::optional(QStringLiteral("Konnte den eigenen Modus nicht speichern.")));
        QVERIFY(t->eigene().isEmpty());
        QTRY_VERIFY(mitText<QLabel>(*t, QStringLiteral("Konnte den eigenen Modus nicht speichern.")));
    }

    // A locked keyring shows no modes but says why; nothing saved over the stored modes,
    // neither while locked nor from the empty list after unlocking.
    void gesperrterSchluesselbund()
    {
        const QString gesperrt
            = QStringLiteral("Der Schlüsselbund ist gesperrt – bitte entsperren und noch einmal versuchen.");
        const EigenerModus kurz = modus(QStringLiteral("Kurz"));
        gespeichert({kurz});
        const auto gespeichertVorher = m_geheimnisse.item(SchluesselbundDienst::eigeneModi);
        m_geheimnisse.setGesperrt(true);
        const auto t = tab();
        QVERIFY(t);
        QVERIFY(t->eigene().isEmpty());
        QCOMPARE(t->fehler(), std::optional(gesperrt));
        QTRY_VERIFY(mitText<QLabel>(*t, gesperrt));

        QSignalSpy gezeigt(t.get(), &ModiEinstellungen::neuGezeigt);
        t->sichern(modus(QStringLiteral("Neu")));
        QTRY_VERIFY(!gezeigt.isEmpty());
        QCOMPARE(t->fehler(), std::optional(gesperrt));

        m_geheimnisse.setGesperrt(false);
        gezeigt.clear();
        t->sichern(modus(QStringLiteral("Neu")));
        QTRY_VERIFY(!gezeigt.isEmpty());
        QCOMPARE(t->eigene(), QList<EigenerModus>({kurz}));
        QCOMPARE(m_geheimnisse.item(SchluesselbundDienst::eigeneModi), gespeichertVorher);

        gezeigt.clear();
        const EigenerModus neu = modus(QStringLiteral("Neu"));
        t->sichern(neu);
        QTRY_VERIFY(!gezeigt.isEmpty());
        QCOMPARE(t->fehler(), std::nullopt);
        QCOMPARE(t->eigene(), QList<EigenerModus>({kurz, neu}));
    }

    // Adding and deleting are offered only once the modes are read; a keyring that could not
    // be read says so and offers to read again, and nothing is offered until that worked.
    void erstNachDemLesen()
    {
        const EigenerModus kurz = modus(QStringLiteral("Kurz"));
        gespeichert({kurz});
        const auto neuerModus
            = [](QWidget& w) { return mitText<QPushButton>(w, QStringLiteral("Neuer eigener Modus")); };
        {
            // Before the keyring answered.
            LangsamerSpeicher langsam(m_geheimnisse);
            Schluesselbund bund(langsam);
            const auto los = qScopeGuard([&] { langsam.freigeben(); });
            EigeneModiSpeicher frisch(bund);
            ModiEinstellungen t(m_desktop, *m_speicher, frisch, {});
            QVERIFY(!neuerModus(t)->isEnabled());
            langsam.freigeben();
            QTRY_VERIFY(t.geladen());
            QVERIFY(neuerModus(t)->isEnabled());
        }

        m_geheimnisse.failNext(SchluesselbundFehler::nichtErreichbar);
        EigeneModiSpeicher frisch(*m_schluesselbund);
        ModiEinstellungen t(m_desktop, *m_speicher, frisch, {});
        QTRY_VERIFY(t.geladen());
        t.show();
        const QString nichtGelesen = QStringLiteral(
            "Die eigenen Modi ließen sich nicht aus dem Schlüsselbund lesen – Änderungen sind erst möglich, wenn sie "
            "gelesen sind. Bitte später noch einmal versuchen.");
        QCOMPARE(t.fehler(), std::optional(nichtGelesen));
        QVERIFY(!neuerModus(t)->isEnabled());
        QPushButton* nochmal = mitText<QPushButton>(t, QStringLiteral("Noch einmal lesen"));
        QVERIFY(nochmal && nochmal->isVisible());
        nochmal->click();
        QTRY_COMPARE(t.eigene(), QList<EigenerModus>({kurz}));
        QTRY_VERIFY(neuerModus(t)->isEnabled());
        QCOMPARE(t.fehler(), std::nullopt);
        QVERIFY(!nochmal->isVisible());
    }

    // The icon from the desktop file, or the neutral symbol.
    void appSymbol()
    {
        m_desktop.installierte = {{QStringLiteral("mit"), QStringLiteral("Mit"), QStringLiteral("/nonexistent.png")}};
        QVERIFY(!AppSymbol(m_desktop, QStringLiteral("unbekannt")).gefunden());
        QVERIFY(!AppSymbol(m_desktop, QStringLiteral("mit")).pixmap().isNull());
        QCOMPARE(AppSymbol(m_desktop, QStringLiteral("mit")).size(), QSize(20, 20));
    }
};

QTEST_MAIN(TestModiEinstellungen)
#include "tst_modieinstellungen.moc"
