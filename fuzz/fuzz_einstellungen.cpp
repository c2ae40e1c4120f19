// The settings file defaults.json, as the user or another program may have left it.
#include "FuzzHilfe.h"
#include "core/AppSettings.h"
#include "platform/linux/JsonEinstellungsSpeicher.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse)
{
    // Each run begins with an emptied folder, so nothing an earlier input left beside
    // defaults.json can influence this one and a finding can be reproduced from its input alone.
    QDir(fuzzOrdner().filePath(QStringLiteral("config"))).removeRecursively();
    QDir().mkpath(fuzzOrdner().filePath(QStringLiteral("config")));
    const QString pfad = alsDatei(QStringLiteral("config/defaults.json"), eingabe(daten, groesse));
    JsonEinstellungsSpeicher store(pfad, std::chrono::milliseconds(0));
    const QLatin1StringView schluessel[]
        = {SettingsKey::sttEngine, SettingsKey::whisperModel, SettingsKey::claudeModel, SettingsKey::language,
            SettingsKey::autoPaste, SettingsKey::liveOverlay, SettingsKey::vocabulary, SettingsKey::geminiFuerPolnisch,
            SettingsKey::openaiEndpoint, SettingsKey::anthropicEndpoint, SettingsKey::geminiEndpoint,
            SettingsKey::feldwechselZwischenablage, SettingsKey::hoertZuAnzeige, SettingsKey::auswahlUmschreiben,
            SettingsKey::korrekturenLernen, SettingsKey::wortVorschlaege, SettingsKey::wortVorschlaegeVerworfen,
            SettingsKey::appModi, SettingsKey::vorlesenOhneGemini, SettingsKey::wortlisteOrdner};
    // Each key is read as all four types, whatever type the input gave it. The results are
    // dropped, because any value is acceptable here as long as reading it does not crash.
    for (const QLatin1StringView s : schluessel) {
        const QString k(s);
        (void)store.alsBool(k);
        (void)store.alsText(k);
        (void)store.alsListe(k);
        (void)store.alsBytes(k);
    }
    // Whatever was there, a value written reads back, and the file stays readable.
    FUZZ_PRUEFEN(store.setzen(QStringLiteral("language"), QStringLiteral("de")));
    FUZZ_PRUEFEN(store.alsText(QStringLiteral("language")) == QStringLiteral("de"));
    // The first store could answer from its own memory, so a second one opens the same path. The
    // first is still alive at this point, so the value must be readable without waiting for its
    // destructor.
    JsonEinstellungsSpeicher wieder(pfad, std::chrono::milliseconds(0));
    FUZZ_PRUEFEN(wieder.alsText(QStringLiteral("language")) == QStringLiteral("de"));
    return 0;
}
