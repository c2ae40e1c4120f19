/*
 * Hands a recording to the transcription service in a single request and supplies the reader that
 * shrinks it for upload. If the conversion fails, the reader passes on the unchanged file instead.
 */
#include "WhisperTranscriber.h"

#include "UploadDatei.h"
#include "platform/Log.h"

WhisperTranscriber::WhisperTranscriber(OpenAIWhisper whisper)
    : m_whisper(std::move(whisper))
{ }

QCoro::Task<std::expected<QString, Fehler>> WhisperTranscriber::transcribe(QString wavPfad)
{
    return m_whisper.transcribe(std::move(wavPfad));
}

OpenAIWhisper::UploadLeser WhisperTranscriber::leichterUpload(AudioSystem& audio, Spracherkennung& erkennung, bool opus)
{
    // Audio and converter are captured by reference, the format flag by value.
    return [&audio, &erkennung, opus](const QString& wavPfad, qint64 hoechstens) {
        UploadDatei::Ergebnis e = UploadDatei::umwandeln(
            audio, erkennung, wavPfad, hoechstens, opus ? UploadDatei::Art::opus : UploadDatei::Art::wav);
        if (e.fehler) {
            qCWarning(lcEngine).noquote()
                << "Aufnahme nicht umgewandelt, wird unverändert gesendet:" << e.fehler->errorDescription();
            // The same size limit applies to the unchanged file.
            return OpenAIWhisper::unveraendert(wavPfad, hoechstens);
        }
        // Ogg Opus needs its own type and file name; WAV goes with the defaults of UploadDaten.
        if (opus)
            return OpenAIWhisper::UploadDaten {
                std::move(e.daten), e.zuGross, std::nullopt, QByteArray("audio/ogg"), QByteArray("audio.ogg")};
        return OpenAIWhisper::UploadDaten {std::move(e.daten), e.zuGross, std::nullopt};
    };
}
