#pragma once

#include "platform/Sprachsynthese.h"

class QThreadPool;

// Speech by espeak-ng on this computer: German for "de", English for "en". The library is
// one synthesiser for the whole process: requests run in turn, away from the main thread.
class EspeakStimme final : public Sprachsynthese {
public:
    EspeakStimme();
    ~EspeakStimme() override;

    QCoro::Task<std::expected<WavDatei, Fehler>> sprechen(QString text, QString sprache) override;

private:
    QThreadPool* m_faden;
};
