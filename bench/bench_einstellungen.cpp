// What a settings toggle and a key press cost: writing the settings file, and resolving
// the mode of the application in front (which reads and decodes the stored lists).
#include "core/AppSettings.h"
#include "core/Schluesselbund.h"
#include "core/Text.h"
#include "modes/AppModus.h"
#include "modes/EigeneModiSpeicher.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeEinstellungsSpeicher.h"
#include "platform/fake/FakeSecretItems.h"
#include "platform/linux/JsonEinstellungsSpeicher.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

static void BM_EinstellungenSchreiben(benchmark::State& state)
{
    QTemporaryDir ordner;
    JsonEinstellungsSpeicher store(ordner.path() + QStringLiteral("/velodikt/defaults.json"));
    // Stored before the loop, so the settings already hold a word list when the toggles are timed.
    store.setzen(SettingsKey::vocabulary, AppSettings::standardVocabulary());
    bool wert = false;
    // The value flips on each pass (true, false, true), so no write repeats the value already
    // stored.
    for (auto _ : state)
        store.setzen(SettingsKey::autoPaste, wert = !wert);
}
BENCHMARK(BM_EinstellungenSchreiben);

static void BM_WahlFuerVorderste(benchmark::State& state)
{
    FakeEinstellungsSpeicher speicher;
    FakeSecretItems geheimnisse;
    Schluesselbund schluesselbund(geheimnisse);
    EigeneModiSpeicher eigene(schluesselbund);

    QList<EigenerModus> modi;
    for (int i = 0; i < EigenerModus::maxAnzahl; ++i) {
        EigenerModus m;
        m.name = QStringLiteral("Modus %1").arg(i);
        // The sentence has 30 characters with its trailing space, so each instruction is 750
        // characters long.
        m.anweisung = QStringLiteral("Formuliere höflich und knapp. ").repeated(25);
        modi << m;
    }
    QCoro::waitFor(eigene.sichern(modi));
    QList<AppModusZuordnung> liste;
    for (int i = 0; i < 30; ++i) {
        AppModusZuordnung z;
        z.appId = QStringLiteral("org.example.app%1").arg(i);
        // The ids come from the same list that was saved above, so each assignment points to a
        // stored mode. The modulo reuses modes from the start when there are fewer than 30.
        z.modus = QStringLiteral("eigen:") + Text::uuidText(modi[i % modi.size()].id);
        liste << z;
    }
    AppModus::speichern(speicher, liste);
    FakeDesktop desktop;
    // The last of the 30 entries (app0 to app29), so a search from the front has to pass all the
    // others first.
    desktop.setFokussiert(FokussierteAnwendung {1, QStringLiteral("org.example.app29")});

    for (auto _ : state)
        benchmark::DoNotOptimize(AppModus::wahlFuerVorderste(speicher, eigene, desktop));
}
BENCHMARK(BM_WahlFuerVorderste);
