#pragma once

#include "platform/AudioBuffer.h"
#include "platform/Fehler.h"

#include <QCoroTask>
#include <QString>
#include <expected>
#include <functional>

// Turns a finished recording into text.
class FileTranscriber {
public:
    virtual ~FileTranscriber() = default;

    virtual QCoro::Task<std::expected<QString, Fehler>> transcribe(QString wavPfad) = 0;

    // Receives how much of the recording has been heard, in percent, on any thread, while a
    // transcription runs. Transcribers that cannot tell never call it.
    virtual void setFortschritt(std::function<void(int prozent)> fortschritt) { Q_UNUSED(fortschritt); }

    // Gives up a transcription under way, from the main thread: transcribe() ends with an
    // error before this returns, and nothing of it runs on any thread any more.
    virtual void abbrechen() { }
};

// Recognises speech while it is recorded.
//
// Contract: append() may be called from the capture thread; finish() ends the input and
// yields the final text; cancel() ends the input and abandons the result.
class LiveSitzung {
public:
    virtual ~LiveSitzung() = default;

    virtual void append(AudioBufferKopie buffer) = 0;
    virtual QCoro::Task<std::expected<QString, Fehler>> finish() = 0;
    virtual void cancel() = 0;
    // False once recognition fell behind and audio was left out: the text of finish() is
    // then not all that was said, and the recording must be recognised instead.
    virtual bool vollstaendig() const { return true; }
};
