#pragma once

#include "Mode.h"
#include "platform/Fehler.h"

#include <QCoroTask>
#include <QString>
#include <expected>
#include <optional>

// A language model that rewrites a text by an instruction. The text travels apart from
// the instruction; a failure is described in German for the user.
class Rewriter {
public:
    virtual ~Rewriter() = default;

    virtual QCoro::Task<std::expected<QString, Fehler>> rewrite(QString text, QString systemPrompt) = 0;
};

// What a rewrite hands back: always a text; `ok` when a language model wrote it.
struct UmschreibErgebnis {
    QString text;
    bool ok = false;
    std::optional<QString> fehler;

    bool operator==(const UmschreibErgebnis&) const = default;
};

// Rewrites a text for a mode with whichever language model is there. Never fails: without
// one the raw text comes back with a message for the user.
class Umschreibung {
public:
    virtual ~Umschreibung() = default;

    virtual QCoro::Task<UmschreibErgebnis> umschreiben(QString text, Mode mode, QString prompt) = 0;
};
