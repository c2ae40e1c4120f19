// What a settings toggle and a key press cost: writing the settings file, and resolving
// the mode of the application in front (which reads and decodes the stored lists).
#include "core/AppSettings.h"
#include "core/Schluesselbund.h"
#include "core/Text.h"
#include "modes/AppModus.h"
#include "modes/EigeneModiSpeicher.h"
#include "platform/fake/FakeDefaultsStore.h"
#include "platform/fake/FakeDesktop.h"
#include "platform/fake/FakeSecretItems.h"
#include "platform/linux/JsonDefaultsStore.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

static void BM_DefaultsSchreiben(benchmark::State& state)
{
    QTemporaryDir ordner;
    JsonDefaultsStore store(ordner.path() + QStringLiteral("/velodikt/defaults.json"));
    store.setzen(SettingsKey::vocabulary, AppSettings::standardVocabulary());
    bool wert = false;
    for (auto _ : state)
        store.setzen(SettingsKey::autoPaste, wert = !wert);
}
BENCHMARK(BM_DefaultsSchreiben);

static void BM_WahlFuerVorderste(benchmark::State& state)
{
    FakeDefaultsStore defaults;
    FakeSecretItems geheimnisse;
    Schluesselbund schluesselbund(geheimnisse);
    EigeneModiSpeicher eigene(schluesselbund);

    QList<EigenerModus> modi;
    for (int i = 0; i < EigenerModus::maxAnzahl; ++i) {
        EigenerModus m;
        m.name = QStringLiteral("Modus %1").arg(i);
        m.anweisung = QStringLiteral("Formuliere höflich und knapp. ").repeated(25);
        modi << m;
    }
    QCoro::waitFor(eigene.sichern(modi));
    QList<AppModusZuordnung> liste;
    for (int i = 0; i < 30; ++i) {
        AppModusZuordnung z;
        z.appId = QStringLiteral("org.example.app%1").arg(i);
        z.modus = QStringLiteral("eigen:") + Text::uuidText(modi[i % modi.size()].id);
        liste << z;
    }
    AppModus::speichern(defaults, liste);
    FakeDesktop desktop;
    desktop.setFokussiert(FokussierteAnwendung {1, QStringLiteral("org.example.app29")});

    for (auto _ : state)
        benchmark::DoNotOptimize(AppModus::wahlFuerVorderste(defaults, eigene, desktop));
}
BENCHMARK(BM_WahlFuerVorderste);
