/*
 * Speaks part after part with Gemini and changes to this computer's voice when the connection
 * fails. The change lasts for the rest of the object's life, so a reading does not switch back and
 * forth.
 */
#include "VorleseStimme.h"

#include "GeminiStimme.h"
#include "platform/Log.h"
#include "platform/Sprachsynthese.h"

VorleseStimme::VorleseStimme(std::optional<QString> key, HttpDienst dienst, Sprachsynthese* geraet, QString sprache)
    : m_key(std::move(key))
    , m_dienst(std::move(dienst))
    , m_geraet(geraet)
    , m_sprache(std::move(sprache))
    , m_geraetSpricht(!m_key)
{ }

QCoro::Task<std::expected<WavDatei, Fehler>> VorleseStimme::sprechen(QString teil)
{
    if (!m_geraetSpricht) {
        auto wav = co_await GeminiStimme::sprechen(teil, *m_key, GeminiStimme::model, GeminiStimme::stimme, m_dienst);
        // Other errors, such as a refused key, are returned as they are, and a stopped reading
        // does not start the second voice.
        if (wav || !wav.error().istKeineVerbindung() || !m_geraet
            || (m_dienst.abbruch && m_dienst.abbruch->istAbgebrochen()))
            co_return wav;
        qCWarning(lcVorlesen).noquote() << QStringLiteral(
            "Vorlesen: Gemini nicht erreichbar (%1), es liest die Stimme dieses Computers")
                                               .arg(wav.error().errorDescription());
        m_geraetSpricht = true;
    }
    co_return co_await m_geraet->sprechen(teil, m_sprache);
}
