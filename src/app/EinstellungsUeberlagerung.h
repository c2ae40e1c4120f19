#pragma once

#include "platform/EinstellungsSpeicher.h"

#include <QHash>

// Reads through to a store, except for a few keys held in memory; writes stay in memory
// too. Lets a one-off command use other settings without changing the user's.
class EinstellungsUeberlagerung final : public EinstellungsSpeicher {
    Q_OBJECT
public:
    explicit EinstellungsUeberlagerung(EinstellungsSpeicher& basis, QObject* parent = nullptr);

    EinstellungsWert wert(const QString& key) const override;
    bool setzen(const QString& key, const EinstellungsWert& value) override;

private:
    EinstellungsSpeicher& m_basis;
    QHash<QString, EinstellungsWert> m_vorrang;
};
