/*
 * Sends a text to Gemini with audio as the wanted answer and turns the raw samples that come back
 * into a WAV file. sprechen() builds the request and passes on a failed one as it is; audio() only
 * looks at the answer's parts and needs no network.
 */
#include "GeminiStimme.h"

#include "rewrite/GeminiAnfrage.h"

#include <QJsonObject>

namespace GeminiStimme {

QCoro::Task<std::expected<WavDatei, Fehler>> sprechen(
    QString text, QString key, QString model, QString stimme, HttpDienst dienst)
{
    // Built from the inside out, because inserting copies the JSON value: an object changed after
    // its insertion would not change in the body.
    QJsonObject teil;
    teil.insert(QStringLiteral("text"), text);
    QJsonObject inhalt;
    inhalt.insert(QStringLiteral("parts"), QJsonArray {teil});
    QJsonObject stimmVorgabe;
    stimmVorgabe.insert(QStringLiteral("voiceName"), stimme);
    QJsonObject stimmWahl;
    stimmWahl.insert(QStringLiteral("prebuiltVoiceConfig"), stimmVorgabe);
    QJsonObject sprache;
    sprache.insert(QStringLiteral("voiceConfig"), stimmWahl);
    QJsonObject erzeugung;
    erzeugung.insert(QStringLiteral("responseModalities"), QJsonArray {QStringLiteral("AUDIO")});
    erzeugung.insert(QStringLiteral("speechConfig"), sprache);
    QJsonObject body;
    body.insert(QStringLiteral("contents"), QJsonArray {inhalt});
    body.insert(QStringLiteral("generationConfig"), erzeugung);

    const auto teile = co_await GeminiAnfrage::senden(dienst, key, model, body);
    if (!teile)
        co_return std::unexpected(teile.error());
    co_return audio(*teile);
}

std::expected<WavDatei, Fehler> audio(const QJsonArray& teile)
{
    const auto keineAudiodaten
        = [] { return std::unexpected(Fehler(GeminiRewriteError::badResponse(QStringLiteral("Keine Audiodaten")))); };
    // Parts without inline data, such as text, are skipped. The first part that has some decides
    // the outcome, good or bad; later ones are not looked at.
    for (const QJsonValue& wert : teile) {
        const QJsonValue daten = wert.toObject().value(QStringLiteral("inlineData"));
        if (daten.isUndefined() || daten.isNull())
            continue;
        const QJsonValue base64 = daten.toObject().value(QStringLiteral("data"));
        if (!daten.isObject() || !base64.isString())
            return std::unexpected(Fehler(QStringLiteral("Die Antwort von Gemini war nicht lesbar.")));
        // Strict: any character outside the alphabet, white space included, is an error.
        const auto pcm
            = QByteArray::fromBase64Encoding(base64.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!pcm || pcm.decoded.isEmpty())
            return keineAudiodaten();
        // The samples carry no header, so the rate is given here. At 16-bit mono, 48000 bytes make
        // one second.
        return WavDatei {wavAusPcm16(pcm.decoded, 24000)};
    }
    return keineAudiodaten();
}

} // namespace GeminiStimme
