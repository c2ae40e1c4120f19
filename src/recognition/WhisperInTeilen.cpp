/*
 * Cuts a recording into parts, sends them one after the other and joins their texts in order. The
 * cutting runs on a worker thread, which shares nothing with this object but the stop flag.
 * Recognised texts are kept under the part's kennung, so a call after a failure picks up where the
 * last one stopped.
 */
#include "WhisperInTeilen.h"

#include "platform/Log.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

WhisperInTeilen::WhisperInTeilen(
    OpenAIWhisper whisper, Zerleger zerleger, QByteArray typ, QByteArray dateiname, Grenzen grenzen)
    : m_whisper(std::move(whisper))
    , m_zerleger(std::move(zerleger))
    , m_typ(std::move(typ))
    , m_dateiname(std::move(dateiname))
    , m_grenzen(grenzen)
{ }

// The worker holds its own reference to the flag, so it can still see the stop after this object
// is gone.
WhisperInTeilen::~WhisperInTeilen()
{
    *m_abbruch = true;
}

QCoro::Task<std::expected<QString, Fehler>> WhisperInTeilen::transcribe(QString wavPfad)
{
    using Teile = std::expected<std::vector<UploadDatei::Teil>, Fehler>;
    // The length limit in samples: 480 s at 16000 samples a second are 7,680,000. The product is
    // taken in 64 bits.
    const std::int64_t hoechstens
        = std::int64_t(m_grenzen.dauer.count()) * std::int64_t(UploadDatei::format.sampleRate);
    // Off the GUI thread: an hour of meeting takes a while to read and encode.
    QFuture<Teile> zerlegt
        = QtConcurrent::run([zerleger = m_zerleger, wavPfad, bytes = m_grenzen.bytes, hoechstens, abbruch = m_abbruch] {
              // Works on copies taken at the start; `this` is deliberately not captured.
              return zerleger(wavPfad, bytes, hoechstens, *abbruch);
          });
    const Teile teile = co_await zerlegt;
    if (!teile)
        co_return std::unexpected(teile.error());
    // No parts means success with an empty text, not an error.
    if (teile->empty())
        co_return QString();

    // Progress is weighted by samples, not by parts: parts of 300 and 100 samples report 75, then
    // 100.
    std::int64_t alle = 0;
    for (const UploadDatei::Teil& teil : *teile)
        alle += teil.proben;
    std::int64_t fertig = 0;
    QStringList texte;
    const int anzahl = int(teile->size());
    for (int i = 0; i < anzahl; ++i) {
        const UploadDatei::Teil& teil = (*teile)[size_t(i)];
        if (*m_abbruch)
            co_return std::unexpected(Fehler(QStringLiteral("Abgebrochen")));
        // Also spares a second request when two parts have the same kennung.
        if (!m_erkannt.contains(teil.kennung)) {
            OpenAIWhisper::UploadDaten daten {teil.daten, false, std::nullopt, m_typ, m_dateiname};
            const std::expected<QString, Fehler> text = co_await m_whisper.senden(std::move(daten));
            if (!text) {
                // An undivided recording keeps the plain error; a part number would mean nothing
                // there.
                if (anzahl == 1)
                    co_return std::unexpected(text.error());
                co_return std::unexpected(Fehler(
                    QStringLiteral("Teil %1 von %2: %3").arg(i + 1).arg(anzahl).arg(text.error().errorDescription())));
            }
            // Stored only on success, so a failed part is sent again by the next call.
            m_erkannt.insert(teil.kennung, *text);
            qCInfo(lcBesprechung).noquote() << QStringLiteral("Teil %1 von %2 erkannt").arg(i + 1).arg(anzahl);
        }
        // Blank parts are dropped, so they leave no empty paragraphs.
        if (const QString text = m_erkannt.value(teil.kennung).trimmed(); !text.isEmpty())
            texte << text;
        fertig += teil.proben;
        if (m_fortschritt && alle > 0)
            m_fortschritt(int(fertig * 100 / alle));
    }
    co_return texte.join(QStringLiteral("\n\n"));
}
