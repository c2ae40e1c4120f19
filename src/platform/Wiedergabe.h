#pragma once

#include <QByteArray>
#include <QObject>
#include <memory>

// The playback of one sound on the system's default output.
//
// Contract: made and used on the main thread. beendet() comes on the main thread once the
// last sample has been heard (or the output failed on the way, then with false); never
// after stop() and never without play() having returned true.
class Abspielung : public QObject {
    Q_OBJECT
public:
    // Whether playback started.
    virtual bool play() = 0;
    // Silent at once; nothing more is reported.
    virtual void stop() = 0;

Q_SIGNALS:
    void beendet(bool erfolgreich);
};

// Plays sounds given as WAV files.
class Wiedergabe {
public:
    virtual ~Wiedergabe() = default;
    // Nothing when the bytes cannot be played.
    virtual std::unique_ptr<Abspielung> abspielung(const QByteArray& wav) = 0;
};
