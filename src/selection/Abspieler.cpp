/*
 * Turns playback into something a coroutine can wait for: abspielen() starts a player and sleeps
 * until teilEnde, which comes from the player's own end or from stop(). m_wartet is cleared by
 * whichever is first, so one part wakes its waiter once.
 */
#include "Abspieler.h"

#include <QCoroSignal>

Abspieler::Abspieler(Wiedergabe& wiedergabe, QObject* parent)
    : QObject(parent)
    , m_wiedergabe(wiedergabe)
{ }

Abspieler::~Abspieler()
{
    stop();
}

QCoro::Task<> Abspieler::abspielen(WavDatei wav)
{
    std::unique_ptr<Abspielung> player = m_wiedergabe.abspielung(wav.daten);
    if (!player)
        co_return; // not playable: skipped without a word
    Abspielung* roh = player.get();
    connect(roh, &Abspielung::beendet, this, [this, roh] {
        // The end of a player already replaced or let go of is ignored.
        if (m_player.get() == roh && std::exchange(m_wartet, false))
            Q_EMIT teilEnde();
    });
    m_player.reset(player.release());
    m_wartet = true;
    if (!roh->play()) {
        m_wartet = false;
        co_return;
    }
    co_await qCoro(this, &Abspieler::teilEnde);
}

void Abspieler::stop()
{
    // m_player is emptied first, so an end reported from within stop() no longer matches; the
    // signal below wakes the waiter.
    if (const auto player = std::move(m_player))
        player->stop();
    if (std::exchange(m_wartet, false))
        Q_EMIT teilEnde();
}
