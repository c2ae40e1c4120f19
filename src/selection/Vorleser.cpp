#include "Vorleser.h"

#include "core/Text.h"
#include "rewrite/GeminiAnfrage.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTextBoundaryFinder>
#include <QtEndian>

namespace {

void anhaengen32(QByteArray& b, quint32 wert)
{
    char roh[4];
    qToLittleEndian(wert, roh);
    b.append(roh, 4);
}

void anhaengen16(QByteArray& b, quint16 wert)
{
    char roh[2];
    qToLittleEndian(wert, roh);
    b.append(roh, 2);
}

} // namespace

QStringList Vorleser::zerlegen(const QString& text)
{
    QStringList saetze;
    QTextBoundaryFinder grenzen(QTextBoundaryFinder::Sentence, text);
    qsizetype anfang = 0;
    for (qsizetype ende = grenzen.toNextBoundary(); ende != -1; ende = grenzen.toNextBoundary()) {
        const QString satz = text.mid(anfang, ende - anfang);
        if (!satz.trimmed().isEmpty())
            saetze.append(satz);
        anfang = ende;
    }
    if (saetze.isEmpty())
        saetze.append(text);

    QStringList teile;
    QString aktuell;
    const auto grenze = [&] { return teile.isEmpty() ? qsizetype(250) : qsizetype(1200); };
    const auto abschliessen = [&] {
        if (!aktuell.trimmed().isEmpty())
            teile.append(aktuell);
        aktuell.clear();
    };
    for (const QString& satz : std::as_const(saetze)) {
        const qsizetype laenge = Text::zeichenAnzahl(satz);
        if (!aktuell.isEmpty() && Text::zeichenAnzahl(aktuell) + laenge > grenze())
            abschliessen();
        if (laenge <= grenze()) {
            aktuell += satz;
            continue;
        }
        for (QString stueck : satz.split(QLatin1Char(' '))) {
            stueck += QLatin1Char(' ');
            while (Text::zeichenAnzahl(stueck) > grenze()) {
                abschliessen();
                const QString kopf = Text::ersteZeichen(stueck, grenze());
                teile.append(kopf);
                stueck = stueck.mid(kopf.size());
            }
            if (Text::zeichenAnzahl(aktuell) + Text::zeichenAnzahl(stueck) > grenze())
                abschliessen();
            aktuell += stueck;
        }
    }
    abschliessen();
    return teile;
}

QByteArray Vorleser::wav(const QByteArray& pcm, quint32 rate)
{
    const auto laenge = static_cast<quint32>(pcm.size());
    QByteArray datei;
    datei.reserve(44 + pcm.size());
    datei.append("RIFF", 4);
    anhaengen32(datei, laenge + 36);
    datei.append("WAVE", 4);
    datei.append("fmt ", 4);
    anhaengen32(datei, 16);
    anhaengen16(datei, 1); // linear PCM
    anhaengen16(datei, 1); // mono
    anhaengen32(datei, rate);
    anhaengen32(datei, rate * 2);
    anhaengen16(datei, 2);
    anhaengen16(datei, 16);
    datei.append("data", 4);
    anhaengen32(datei, laenge);
    datei.append(pcm);
    return datei;
}

QCoro::Task<std::expected<WavDatei, Fehler>> Vorleser::sprechen(
    QString text, QString key, QString model, QString stimme, HttpDienst dienst)
{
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

    const auto keineAudiodaten
        = [] { return std::unexpected(Fehler(GeminiRewriteError::badResponse(QStringLiteral("Keine Audiodaten")))); };
    for (const QJsonValue& wert : *teile) {
        const QJsonValue daten = wert.toObject().value(QStringLiteral("inlineData"));
        if (daten.isUndefined() || daten.isNull())
            continue;
        const QJsonValue base64 = daten.toObject().value(QStringLiteral("data"));
        if (!daten.isObject() || !base64.isString())
            co_return std::unexpected(Fehler(QStringLiteral("Die Antwort von Gemini war nicht lesbar.")));
        // Strict: any character outside the alphabet, white space included, is an error.
        const auto pcm
            = QByteArray::fromBase64Encoding(base64.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!pcm || pcm.decoded.isEmpty())
            co_return keineAudiodaten();
        co_return WavDatei {wav(pcm.decoded, 24000)};
    }
    co_return keineAudiodaten();
}
