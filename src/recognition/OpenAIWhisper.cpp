/*
 * Uploads a recording as a multipart form and reads the text out of the JSON answer. transcribe()
 * has the reader fetch the bytes on a worker thread and passes them to senden(), which builds the
 * body, posts it and leaves the answer to auswerten(). Failures at each stage come back as the
 * error of the std::expected. Both coroutines use members after waiting, so the object must
 * outlive their tasks.
 */
#include "OpenAIWhisper.h"

#include <QCoroFuture>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

OpenAIWhisper::OpenAIWhisper(
    QString apiKey, QString model, QString language, QString prompt, HttpDienst api, UploadLeser leser)
    : m_apiKey(std::move(apiKey))
    , m_model(std::move(model))
    , m_language(std::move(language))
    , m_prompt(std::move(prompt))
    , m_api(std::move(api))
    , m_leser(std::move(leser))
{ }

OpenAIWhisper::UploadDaten OpenAIWhisper::unveraendert(const QString& wavPfad, qint64 hoechstens)
{
    QFile datei(wavPfad);
    if (!datei.open(QIODevice::ReadOnly))
        return {{}, false,
            Fehler(QStringLiteral("Die Aufnahme %1 ließ sich nicht lesen: %2").arg(wavPfad, datei.errorString()))};
    // Checked before reading, so that an oversized file does not fill the memory. A file of
    // exactly the limit passes.
    if (datei.size() > hoechstens)
        return {{}, true, std::nullopt};
    // The type and file name keep their defaults: the bytes are announced as audio/wav whatever
    // the file holds.
    return {datei.readAll(), false, std::nullopt};
}

QByteArray OpenAIWhisper::body(
    const QByteArray& boundary, const QByteArray& wav, const QByteArray& typ, const QByteArray& dateiname) const
{
    QByteArray b;
    const auto feld = [&](const QByteArray& name, const QString& wert) {
        // Multipart needs CRLF line ends, and an empty line between a field's headers and its
        // value.
        b += "--" + boundary + "\r\n";
        b += "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
        b += wert.toUtf8() + "\r\n";
    };
    feld("model", m_model);
    feld("language", m_language);
    feld("response_format", QStringLiteral("json"));
    if (const QString prompt = m_prompt.trimmed(); !prompt.isEmpty())
        feld("prompt", prompt);
    b += "--" + boundary + "\r\n";
    b += "Content-Disposition: form-data; name=\"file\"; filename=\"" + dateiname + "\"\r\n";
    b += "Content-Type: " + typ + "\r\n\r\n";
    b += wav;
    // The line break before the closing boundary belongs to the boundary, not to the file, so the
    // audio arrives unchanged. The two trailing dashes end the form.
    b += "\r\n--" + boundary + "--\r\n";
    return b;
}

QCoro::Task<std::expected<QString, Fehler>> OpenAIWhisper::transcribe(QString wavPfad) const
{
    // Off the GUI thread: a long recording takes a moment to read and convert.
    QFuture<UploadDaten> lesen = QtConcurrent::run(m_leser, wavPfad, maxBytes);
    UploadDaten daten = co_await lesen;
    if (daten.fehler)
        co_return std::unexpected(*daten.fehler);
    if (daten.zuGross)
        co_return std::unexpected(Fehler(TranscriptionError::badResponse(
            QStringLiteral("Aufnahme zu lang für OpenAI (max. 25 MB) – bitte in Abschnitten diktieren"))));
    co_return co_await senden(std::move(daten));
}

QCoro::Task<std::expected<QString, Fehler>> OpenAIWhisper::senden(UploadDaten daten) const
{
    // A random UUID makes it practically impossible for the boundary to occur in the audio, where
    // it would end the file early. The header and the body must carry the same one.
    const QByteArray boundary = "Boundary-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    HttpHeader header {{"Content-Type", "multipart/form-data; boundary=" + boundary}};
    // Without a key (a server of the user's own) nothing is sent to sign in with.
    if (!m_apiKey.isEmpty())
        header.prepend({"Authorization", "Bearer " + m_apiKey.toUtf8()});
    const QByteArray inhalt = body(boundary, daten.daten, daten.typ, daten.dateiname);
    const auto antwort = co_await Http::post(m_api, QStringLiteral("/v1/audio/transcriptions"), header, inhalt);
    if (!antwort)
        co_return std::unexpected(antwort.error());
    co_return auswerten(*antwort);
}

std::expected<QString, Fehler> OpenAIWhisper::auswerten(const HttpAntwort& antwort)
{
    if (antwort.status != 200)
        return std::unexpected(
            Fehler(TranscriptionError::badResponse(Http::fehlerText(antwort, QStringLiteral("unbekannt")))));
    // Invalid JSON gives an empty object here and so ends in the error below, just like a missing
    // field. An empty string is a valid result.
    const QJsonValue text = QJsonDocument::fromJson(antwort.body).object().value(QStringLiteral("text"));
    if (!text.isString())
        return std::unexpected(Fehler(QStringLiteral("Die Antwort von OpenAI enthielt keinen Text.")));
    return text.toString().trimmed();
}
