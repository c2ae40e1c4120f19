#pragma once

#include "core/Ausgabe.h"
#include "platform/Desktop.h"

#include <QObject>
#include <chrono>

class AppSettings;
class HinweisAnzeige;
class KorrekturBeobachtung;

struct PasteZeiten {
    std::chrono::milliseconds vorDenTasten {80};
    // The earliest moment the user's clipboard comes back; until then, and until the target
    // has fetched the text (at most `abholen` longer), it holds the pasted text.
    std::chrono::milliseconds vorDemZuruecklegen {500};
    std::chrono::milliseconds abholen {2500};
    // An application may ask for several types one after the other.
    std::chrono::milliseconds nachDemAbholen {200};
    // How long reading the user's clipboard may take (its owner may hang).
    std::chrono::milliseconds lesen {1000};
    std::chrono::milliseconds hinweis {3500};
};

// Puts a finished text where the user was typing: onto the clipboard and pasted into the
// focused field, with the previous clipboard contents put back shortly after; or, when the
// user has moved on to another application or field, only onto the clipboard with a hint.
class PasteService final : public QObject, public Ausgabe {
    Q_OBJECT
public:
    PasteService(Desktop& desktop, const AppSettings& settings, HinweisAnzeige& hinweise,
        KorrekturBeobachtung& korrektur, PasteZeiten zeiten = {}, QObject* parent = nullptr);

    // The insertion target now: the application in front and its focused field.
    EinfuegeZiel jetzt() override;
    QCoro::Task<Ausgabeweg> ausgeben(QString text, std::optional<EinfuegeZiel> ziel) override;

    // Where a text for this target goes now; changes nothing.
    Ausgabeweg entscheiden(const std::optional<EinfuegeZiel>& ziel) const;
    // Pastes into whatever has the focus; the clipboard is put back later.
    QCoro::Task<> paste(QString text);

    // The focused element of a process, when we may read it.
    ElementRef fokusElement(pid_t pid) const;

    // While a paste is under way or its clipboard still has to be put back, we own the
    // clipboard and must keep serving it: the application may not quit yet.
    bool beschaeftigt() const { return m_ausstehend > 0; }

    // The clipboard as it is, or nothing when its owner did not answer in time. Contents
    // marked secret are saved as the mark alone, and putting them back empties the clipboard.
    static QCoro::Task<std::optional<ZwischenablageInhalt>> sichern(Desktop& desktop, std::chrono::milliseconds frist);
    static void wiederherstellen(const ZwischenablageInhalt& gesichert, Desktop& desktop);

Q_SIGNALS:
    void ruhig();

private:
    QCoro::Task<> spaeterZuruecklegen(int lauf, std::unique_ptr<AblageAenderungen> seitDemPaste);
    void erledigt();
    // What `lesen` found, kept as sichern() keeps it.
    static QCoro::Task<std::optional<ZwischenablageInhalt>> sichernAus(
        QCoro::Task<std::optional<ZwischenablageInhalt>> lesen);

    Desktop& m_desktop;
    const AppSettings& m_settings;
    HinweisAnzeige& m_hinweise;
    KorrekturBeobachtung& m_korrektur;
    PasteZeiten m_zeiten;
    int m_ausstehend = 0;
    // The user's clipboard while a paste holds it, and which paste that is: a newer paste
    // takes it over instead of saving the older paste's text as "the user's".
    std::optional<ZwischenablageInhalt> m_gesichert;
    // The selection as the user had it, where the application in front pastes that instead.
    std::optional<ZwischenablageInhalt> m_auswahlGesichert;
    int m_lauf = 0;
};
