#pragma once

#include "core/Http.h"
#include "platform/Desktop.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

// How long reading a selection waits for what, all as the user experiences it.
struct AuswahlLeserZeiten {
    // While the shortcut's Ctrl or Alt is still held, a copy would be another shortcut.
    std::chrono::milliseconds modifierPause {50};
    int modifierPausen = 30;
    // How long the application gets to put its selection on the clipboard.
    std::chrono::milliseconds kopie {500};
    // Reading the clipboard (its owner may hang).
    std::chrono::milliseconds lesen {1000};
};

// The clipboard's text, unless a password manager marked it secret.
struct Zwischenablagetext {
    QString text;
    bool geheim = false;
};

// Reads the text selected in the application in front, for reading aloud and for the
// selection rewrite: what the accessibility interface offers, else a synthetic copy with
// the user's clipboard put back afterwards. Main thread only; waits never block it.
class AuswahlLeser : public QObject {
    Q_OBJECT
public:
    explicit AuswahlLeser(Desktop& desktop, AuswahlLeserZeiten zeiten = {}, QObject* parent = nullptr);

    static inline const QString geheimeMarkierung = QStringLiteral("Markierung ist ein Passwort – wird nicht gelesen");

    // The selected text, or the empty text. Asks the accessibility interface first, then
    // copies, unless `abbruch` came by then (the reading was stopped). (A token, not a
    // callback: g++ 12 frees the captures of a lambda made into a coroutine's std::function
    // parameter while the coroutine still holds them.)
    QCoro::Task<QString> markierterText(std::shared_ptr<const HttpAbbruch> abbruch = {});
    QCoro::Task<std::optional<QString>> angeboteneAuswahl();
    // A synthetic copy, the user's clipboard put back afterwards. Copies never overlap;
    // nothing is copied while the desktop lets us send no keys.
    QCoro::Task<QString> kopierteAuswahl();
    // Whether a selection the accessibility interface does not give can be copied now.
    bool kannKopieren() const;
    // Whether the last copy was marked secret by a password manager (and so not read).
    bool kopieWarGeheim() const { return m_kopieGeheim; }
    // What the clipboard holds now, as text.
    QCoro::Task<Zwischenablagetext> zwischenablageText();

    // The plain text among clipboard contents; nothing for contents marked secret.
    static std::optional<QString> klartext(const ZwischenablageInhalt& inhalt);

Q_SIGNALS:
    void kopieFertig();

private:
    QCoro::Task<bool> modifierLosgelassen();

    Desktop& m_desktop;
    AuswahlLeserZeiten m_zeiten;
    bool m_kopieLaeuft = false;
    bool m_kopieGeheim = false;
};
