#pragma once

#include "meeting/Besprechung.h"

#include <QCoroSignal>
#include <QStringList>
#include <tuple>

// The consent question and the file manager, as a test answers and sees them.
class FakeOberflaeche final : public QObject, public BesprechungsOberflaeche {
    Q_OBJECT
public:
    QCoro::Task<bool> einverstanden(Erkennungsweg weg) override
    {
        ++gefragt;
        using Art = Erkennungsweg::Art;
        gefragtMit << (weg.art == Art::geraet ? QStringLiteral("auf diesem Computer")
                : weg.art == Art::dienst      ? weg.dienst
                : weg.ohneSchluessel          ? QStringLiteral("nur Aufnahme, kein Key")
                                              : QStringLiteral("nur Aufnahme"));
        if (anhalten)
            co_await qCoro(this, &FakeOberflaeche::beantwortet);
        co_return antwort;
    }
    void oeffnen(const QString& datei) override { geoeffnet << datei; }
    void imOrdnerZeigen(const QString& datei) override { gezeigt << datei; }

    bool antwort = true;
    bool anhalten = false;
    int gefragt = 0;
    QStringList gefragtMit; // where each question said the text is recognised
    QStringList geoeffnet;
    QStringList gezeigt;

Q_SIGNALS:
    void beantwortet();
};

// The language model: answers as set, or holds its answer until released.
class FakeKi final : public QObject {
    Q_OBJECT
public:
    QCoro::Task<UmschreibErgebnis> umschreiben(QString text, Mode mode, QString prompt)
    {
        aufrufe << std::tuple(text, mode, prompt);
        if (anhalten)
            co_await qCoro(this, &FakeKi::weiter);
        const UmschreibErgebnis ergebnis = antwort;
        co_return ergebnis;
    }

    UmschreibErgebnis antwort {QStringLiteral("## Zusammenfassung\n- Fenster bestellt\n"), true, std::nullopt};
    bool anhalten = false;
    QList<std::tuple<QString, Mode, QString>> aufrufe;

Q_SIGNALS:
    void weiter();
};
