#pragma once

#include "platform/Fehler.h"

#include <QCoroTask>
#include <QString>
#include <expected>

// A language model that rewrites a text by an instruction. The text travels apart from
// the instruction; a failure is described in German for the user.
class Rewriter {
public:
    virtual ~Rewriter() = default;

    virtual QCoro::Task<std::expected<QString, Fehler>> rewrite(QString text, QString systemPrompt) = 0;
};
