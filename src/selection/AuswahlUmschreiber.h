#pragma once

#include "core/EinfuegeZiel.h"
#include "core/ModusWahl.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>

class Ausgabe;
class AuswahlLeser;
class EinstellungsSpeicher;
class DictationEngine;
class EigeneModiSpeicher;
class HinweisAnzeige;
class Signalton;
class Umschreibung;

// Rewrites the text selected in the application in front with that application's mode
// and puts the result in its place. Progress shows as the engine's status; failures as an
// overlay hint with the beep, the selection left as it was. One rewrite at a time.
class AuswahlUmschreiber : public QObject {
    Q_OBJECT
public:
    // At most this many user-perceived characters are rewritten.
    static constexpr qsizetype maxZeichen = 20000;

    AuswahlUmschreiber(DictationEngine& engine, Umschreibung& umschreibung, const EinstellungsSpeicher& speicher,
        const EigeneModiSpeicher& eigeneModi, Ausgabe& ausgabe, AuswahlLeser& auswahl, Signalton& signalton,
        HinweisAnzeige& hinweise, std::chrono::milliseconds hinweisDauer = std::chrono::milliseconds(3500),
        QObject* parent = nullptr);

    // Refuses with the beep while a rewrite or a dictation runs; otherwise starts one and
    // returns at once.
    void start();
    bool laeuft() const { return m_laeuft; }

Q_SIGNALS:
    void fertig();

private:
    QCoro::Task<> lauf(EinfuegeZiel ziel, ModusWahl wahl, QString prompt);
    void hinweis(const QString& text, const QString& symbol);
    void beenden(bool mitSignalton);

    DictationEngine& m_engine;
    Umschreibung& m_umschreibung;
    const EinstellungsSpeicher& m_speicher;
    const EigeneModiSpeicher& m_eigeneModi;
    Ausgabe& m_ausgabe;
    AuswahlLeser& m_auswahl;
    Signalton& m_signalton;
    HinweisAnzeige& m_hinweise;
    std::chrono::milliseconds m_hinweisDauer;
    bool m_laeuft = false;
};
