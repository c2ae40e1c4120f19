#pragma once

#include "core/KorrekturBeobachtung.h"
#include "core/Pausen.h"
#include "platform/Desktop.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>

class AppSettings;
class EinstellungsSpeicher;
class WortVorschlaege;

// When the watched field is read: first after the paste, then again and again.
struct KorrekturZeiten {
    std::chrono::milliseconds erster {900};
    std::chrono::milliseconds takt {3000};
};

// Watches the field a dictation was pasted into for the user's corrections: reads its
// value through the accessibility interface shortly after the paste and then every three
// seconds, and hands the first and the last value to the comparison; corrected words
// become word suggestions. Password fields are never read, nothing but the suggestions
// is kept, and the watch ends when the user leaves the field or the application, or a
// newer paste comes. Reads are asynchronous with their own deadline.
class KorrekturBeobachter final : public QObject, public KorrekturBeobachtung {
    Q_OBJECT
public:
    static constexpr int runden = 15;
    static constexpr qsizetype maxFeldLaenge = maxWertZeichen;

    KorrekturBeobachter(Desktop& desktop, AppSettings& settings, WortVorschlaege& vorschlaege,
        KorrekturZeiten zeiten = {}, QObject* parent = nullptr);
    ~KorrekturBeobachter() override;

    void beobachten(const QString& eingefuegt, std::optional<pid_t> pid) override;

    // Ends every watch without judging it and starts none: the program quits. A watch
    // waiting for the accessibility interface ends when its answer or deadline comes.
    void beenden();
    bool beobachtet() const { return m_laufend > 0; }

Q_SIGNALS:
    // The field's value was read (once at the start, then once per round).
    void wertGelesen();
    // A watch ended, whatever ended it.
    void beobachtungBeendet();

private:
    QCoro::Task<> beobachtung(int nummer, QString eingefuegt, pid_t pid);
    QCoro::Task<bool> lesbar(ElementRef feld);
    void gelesen(const std::optional<QString>& wert, bool erstesMal);
    QCoro::Task<> auswerten(QString eingefuegt, QString vorher, QString nachher);

    Desktop& m_desktop;
    AppSettings& m_settings;
    WortVorschlaege& m_vorschlaege;
    KorrekturZeiten m_zeiten;
    int m_lauf = 0;
    int m_laufend = 0;
    bool m_beendet = false;
    Pausen m_pausen;
};
