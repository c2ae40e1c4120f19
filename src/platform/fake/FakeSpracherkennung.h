#pragma once

#include "platform/Spracherkennung.h"

#include <QHash>
#include <QStringList>
#include <deque>
#include <functional>
#include <mutex>

// A scripted speech recognition. A file recogniser answers with the calls the test lists;
// a stream recogniser hands out one scripted result per fed buffer and the rest when it
// is finalised; converters produce one sample per input frame.
class FakeSpracherkennung final : public Spracherkennung {
public:
    using Antwort = std::pair<std::optional<ErkennungsErgebnis>, std::optional<Fehler>>;

    std::unique_ptr<DateiErkenner> dateiErkenner(const QString& locale) override;
    std::optional<QString> passendeLocale(const QString& locale) const override;
    QString modellOrdner(const QString& locale) const override
    {
        return QStringLiteral("~/.local/share/velodikt/models/") + locale;
    }
    std::unique_ptr<StreamErkenner> streamErkenner(const QString& locale) override;
    void vorladen(const QString& locale) override { schreiben(QStringLiteral("vorladen(%1)").arg(locale)); }
    std::unique_ptr<AudioKonverter> konverter(const AudioFormat& von, const AudioFormat& nach) override;

    QStringList dateiLocales {QStringLiteral("en-US")};
    bool verfuegbar = true;
    QList<Antwort> dateiAntworten; // what the handler is called with, in order

    QStringList streamLocales {QStringLiteral("en-US")};
    std::optional<AudioFormat> streamFormat = AudioFormat {16000, 1};
    std::deque<ErkennungsErgebnis> proFuetterung; // one is delivered after each fed buffer
    QList<ErkennungsErgebnis> amEnde; // delivered by finalize
    std::optional<Fehler> kontextFehler;
    std::optional<QString> konvertierFehlerBeiFormat; // "rate/channels" of a format that fails
    std::function<void()> beimLaden; // runs on the worker while a streaming recogniser is made

    // What happened, for the test to read; filled from worker threads.
    QStringList protokoll() const;
    qsizetype gefuettertProben() const;
    void schreiben(const QString& eintrag);
    void gefuettert(qsizetype n);

private:
    mutable std::mutex m_mutex;
    QStringList m_protokoll;
    qsizetype m_gefuettert = 0;
};
