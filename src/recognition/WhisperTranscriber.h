#pragma once

#include "OpenAIWhisper.h"
#include "core/Transcriber.h"

class AudioSystem;
class Spracherkennung;

// A recording transcribed by OpenAI's service, uploaded as 16 kHz mono: what the service
// works at; the recording itself stays as it is.
class WhisperTranscriber final : public FileTranscriber {
public:
    explicit WhisperTranscriber(OpenAIWhisper whisper);

    QCoro::Task<std::expected<QString, Fehler>> transcribe(QString wavPfad) override;

    // The upload of a recording read through `audio` and converted by `erkennung`; should a
    // recording not convert, it goes up as it is. Both must outlive every upload.
    // `opus`: as Ogg Opus, else 16 kHz WAV.
    static OpenAIWhisper::UploadLeser leichterUpload(AudioSystem& audio, Spracherkennung& erkennung, bool opus);

private:
    OpenAIWhisper m_whisper;
};
