#pragma once

#include "core/Transcriber.h"
#include "platform/Spracherkennung.h"

// Turns a recording into text with the on-device speech recogniser.
class LokalTranscriber final : public FileTranscriber {
public:
    struct Err {
        enum class Art { unavailable };
        Art art;
        QString modellOrdner; // unavailable: where a model for the language would go
        QString errorDescription() const;
        operator Fehler() const { return Fehler(errorDescription()); }
    };

    LokalTranscriber(Spracherkennung& erkennung, QString language);

    QCoro::Task<std::expected<QString, Fehler>> transcribe(QString wavPfad) override;
    void setFortschritt(std::function<void(int prozent)> fortschritt) override
    {
        m_fortschritt = std::move(fortschritt);
    }
    void abbrechen() override;

    // "de" → "de-DE", "en" → "en-US", anything else unchanged.
    static QString locale(const QString& language);
    // The fixed hint phrases of every request.
    static const QStringList& kontextPhrasen();

private:
    Spracherkennung& m_erkennung;
    // While a transcription waits: its recogniser and where its outcome goes.
    DateiErkenner* m_erkenner = nullptr;
    QObject* m_ausgang = nullptr;
    QString m_language;
    std::function<void(int)> m_fortschritt;
};
