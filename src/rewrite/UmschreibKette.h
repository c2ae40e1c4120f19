#pragma once

#include "core/Rewriter.h"

#include <QObject>

class AppSettings;
class EngineFabrik;
class Schluesselbund;

// The language models in the order they are asked: Gemini (Polish only, while the setting
// says so), then Claude, then OpenAI; without any of them, the raw text with a message.
// Keys come from the keyring at each call, so a key stored meanwhile counts at once.
class UmschreibKette final : public QObject, public Umschreibung {
    Q_OBJECT
public:
    UmschreibKette(
        EngineFabrik& fabrik, AppSettings& settings, const Schluesselbund& schluesselbund, QObject* parent = nullptr);

    QCoro::Task<UmschreibErgebnis> umschreiben(QString text, Mode mode, QString prompt) override;

private:
    EngineFabrik& m_fabrik;
    AppSettings& m_settings;
    const Schluesselbund& m_schluesselbund;
};
