#pragma once

#include "platform/Wav.h"
#include "platform/Wiedergabe.h"

#include <QCoroTask>
#include <QObject>
#include <memory>

// Plays one part of a reading after the other, and is silent at once on stop().
class Abspieler : public QObject {
    Q_OBJECT
public:
    explicit Abspieler(Wiedergabe& wiedergabe, QObject* parent = nullptr);
    ~Abspieler() override;

    // Returns once the part has been heard, or could not be played, or stop() came.
    QCoro::Task<> abspielen(WavDatei wav);
    void stop();
    // Lets go of the last player, heard to its end, without a word to it.
    void loslassen() { m_player.reset(); }

Q_SIGNALS:
    // A part's playback ended (heard, or stopped).
    void teilEnde();

private:
    // A player may be let go of while it reports its end: it is deleted afterwards.
    struct SpaeterLoeschen {
        void operator()(Abspielung* player) const { player->deleteLater(); }
    };

    Wiedergabe& m_wiedergabe;
    std::unique_ptr<Abspielung, SpaeterLoeschen> m_player;
    bool m_wartet = false; // a playback is being waited for
};
