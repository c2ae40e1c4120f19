#pragma once

#include "core/EngineFabrik.h"
#include "recognition/WhisperInTeilen.h"

class AppSettings;
class AudioSystem;
class QNetworkAccessManager;
class Spracherkennung;

// The real clients of a dictation: on-device recognition, and the cloud services at the
// addresses the settings name. Composes what recognition/ and rewrite/ offer.
class LinuxEngineFabrik final : public EngineFabrik {
public:
    // `grenzen`: what one request of a long recording may carry.
    LinuxEngineFabrik(QNetworkAccessManager& netz, Spracherkennung& erkennung, AudioSystem& audio,
        AppSettings& settings, WhisperInTeilen::Grenzen grenzen = {});

    std::unique_ptr<FileTranscriber> lokalTranscriber(const QString& language) override;
    std::unique_ptr<FileTranscriber> openAITranscriber(
        const QString& apiKey, const QString& model, const QString& language, const QString& prompt) override;
    std::unique_ptr<FileTranscriber> openAIInTeilen(
        const QString& apiKey, const QString& model, const QString& language, const QString& prompt) override;
    // When a streaming model exists for the language of the settings.
    bool liveVerfuegbar() const override;
    QString modellOrdner(const QString& language) const override;
    bool modellVorhanden(const QString& language) const override;
    void modellVorbereiten(const QString& language) override;
    void vorwaermen(const QUrl& adresse) override;
    std::shared_ptr<LiveSitzung> liveSitzung(
        const QString& language, const QString& vocabulary, std::function<void(QString)> onUpdate) override;
    std::unique_ptr<Rewriter> gemini(const QString& apiKey, const QString& model) override;
    std::unique_ptr<Rewriter> claude(const std::optional<QString>& apiKey, const QString& model) override;
    std::unique_ptr<Rewriter> openai(const QString& apiKey, const QString& model) override;

private:
    QNetworkAccessManager& m_netz;
    Spracherkennung& m_erkennung;
    AudioSystem& m_audio;
    AppSettings& m_settings;
    WhisperInTeilen::Grenzen m_grenzen;
};
