#pragma once

#include "platform/Tastenbeschriftung.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class AdressFeld;
class AppSettings;
class EinstellungsSpeicher;
class QButtonGroup;
class QCheckBox;
class QFormLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class Schluesselbund;
class SchluesselZeile;
class WortlistenSync;

// The "Allgemein" tab: API keys, recognition, models, vocabulary, behaviour and the list of
// shortcuts. Every control writes its setting at once and shows what the store holds,
// also when the store was changed from outside.
class AllgemeinSeite final : public QWidget {
    Q_OBJECT
public:
    // What this computer has of speech models, per language ("de", "en").
    struct Modelle {
        // Where the model for a language is expected.
        std::function<QString(const QString& language)> ordner;
        std::function<bool(const QString& language)> vorhanden;
    };

    AllgemeinSeite(AppSettings& settings, EinstellungsSpeicher& speicher, const Schluesselbund& schluesselbund,
        Tastenbeschriftung tasten, Modelle modelle, QWidget* parent = nullptr);

    // The caption under the engine picker for an engine and the model folder.
    static QString engineHinweis(const QString& engine, const QString& modellOrdner);
    // Under an on-device engine, when there is no model for the language.
    static QString keinModellText(const QString& sprache, const QString& modellOrdner);
    // The shortcut rows, key and action, for the rewrite switch.
    static QList<std::pair<QString, QString>> kuerzel(const Tastenbeschriftung& tasten, bool auswahlUmschreiben);

    // Shows under the folder setting why syncing rests, while it does.
    void syncFolgen(const WortlistenSync& sync);

    SchluesselZeile* openAI() const { return m_openAI; }
    SchluesselZeile* claude() const { return m_claude; }
    SchluesselZeile* gemini() const { return m_gemini; }

private:
    void aufbauen();
    // The page's sections, top to bottom.
    void schluesselBauen(QVBoxLayout* spalte);
    void transkriptionBauen(QVBoxLayout* spalte);
    void modelleBauen(QVBoxLayout* spalte);
    void vokabularBauen(QVBoxLayout* spalte);
    void syncBauen(QVBoxLayout* vokabular);
    void verhaltenBauen(QVBoxLayout* spalte);
    void anzeigen();
    void kuerzelAnzeigen(bool auswahlUmschreiben);
    QCheckBox* schalter(const QString& text, QLatin1StringView key, QVBoxLayout* in, const QString& hinweis = {});

    AppSettings& m_settings;
    EinstellungsSpeicher& m_speicher;
    const Schluesselbund& m_schluesselbund;
    const Tastenbeschriftung m_tasten;
    Modelle m_modelle;
    SchluesselZeile* m_openAI = nullptr;
    SchluesselZeile* m_claude = nullptr;
    SchluesselZeile* m_gemini = nullptr;
    QCheckBox* m_geminiPolnisch = nullptr;
    QButtonGroup* m_engine = nullptr;
    QLabel* m_engineHinweis = nullptr;
    QLabel* m_keinModell = nullptr;
    QWidget* m_umstellen = nullptr; // offers OpenAI where this computer cannot recognise
    QCheckBox* m_liveOverlay = nullptr;
    QCheckBox* m_besprechungOpenAI = nullptr;
    QComboBox* m_whisper = nullptr;
    QComboBox* m_claudeModell = nullptr;
    QComboBox* m_sprache = nullptr;
    AdressFeld* m_adresse = nullptr;
    QPlainTextEdit* m_vokabular = nullptr;
    QLineEdit* m_syncOrdner = nullptr;
    QPushButton* m_syncAus = nullptr;
    QLabel* m_syncHinweis = nullptr;
    QCheckBox* m_autoPaste = nullptr;
    QCheckBox* m_feldwechsel = nullptr;
    QCheckBox* m_hoertZu = nullptr;
    QCheckBox* m_umschreiben = nullptr;
    QCheckBox* m_ohneGemini = nullptr;
    QCheckBox* m_lernen = nullptr;
    QWidget* m_kuerzel = nullptr;
    std::optional<bool> m_kuerzelMitUmschreiben;
};
