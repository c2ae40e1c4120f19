#pragma once

#include "Anwendungen.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QRect>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <qnamespace.h>
#include <sys/types.h>

// The application that has the keyboard focus.
struct FokussierteAnwendung {
    pid_t pid = 0;
    // Stable identifier of the application (its desktop file id, or the window's class or
    // application id); empty when the application has none.
    QString appId;
};

// An element of another application's user interface (a text field, say), as the
// accessibility interface hands it out.
class DesktopElement {
public:
    virtual ~DesktopElement() = default;
    // Whether both denote the same element.
    virtual bool gleich(const DesktopElement& anderes) const = 0;
};
using ElementRef = std::shared_ptr<const DesktopElement>;

// The texts of an element that callers read.
enum class ElementAttribut { selectedText, value };
// The kinds of element callers tell apart.
enum class Feldart {
    einzeilig, // a line edit, an entry
    mehrzeilig, // a text area
    passwort, // whose text is never read
    auswahlliste, // an editable combo box
    terminal,
    andere,
};
// A field's value longer than this (characters) is never fetched: nothing we compare is
// that long, and fetching it would cost the whole text.
inline constexpr int maxWertZeichen = 100000;

// One clipboard item: its data per type (MIME type on Linux).
using ZwischenablageItem = QMap<QString, QByteArray>;
using ZwischenablageInhalt = QList<ZwischenablageItem>;

// Password managers mark what they copy with this type and the value "secret"; clipboard
// histories leave such contents alone, and so do we: never read, never kept, never put back.
inline const QString geheimTyp = QStringLiteral("x-kde-passwordManagerHint");
inline bool istGeheim(const ZwischenablageInhalt& inhalt)
{
    return std::any_of(inhalt.cbegin(), inhalt.cend(),
        [](const ZwischenablageItem& item) { return item.value(geheimTyp).trimmed() == "secret"; });
}

// The desktop session: the application in front, other applications' focused fields
// through the accessibility interface, the clipboard and synthetic keystrokes.
//
// Contract: every call happens on the main thread and returns at once; a query of another
// application gives up after half a second. What may wait on another program (reading
// the clipboard) is a task with a deadline. A failing read yields nothing; no call raises.
class Desktop : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<FokussierteAnwendung> fokussierteAnwendung() const = 0;
    // Where that application's window is, in the window system's pixels; nothing without one.
    virtual std::optional<QRect> fensterRahmen() const = 0;
    // The applications with windows now, once each, without this process; named by their
    // desktop files (identities as in fokussierteAnwendung).
    virtual QList<AnwendungsEintrag> laufendeAnwendungen() const = 0;
    // The installed applications of the desktop's menu, read afresh.
    virtual QList<AnwendungsEintrag> installierteAnwendungen() = 0;
    // What is known of the application with that identity.
    virtual std::optional<AnwendungsEintrag> anwendung(const QString& id) const = 0;
    // Whether keystrokes we send reach the focused application.
    virtual bool kannTastenSenden() const = 0;
    // The desktop is still asking the user whether we may send keys.
    virtual bool tastenAusstehend() const { return false; }
    // Whether the clipboard can be read and set at all.
    virtual bool kannZwischenablage() const { return true; }
    // Whether other applications' elements can be read (and so field changes noticed).
    virtual bool kannFelderLesen() const = 0;
    // The focused element of that application, or of the application in front without a pid
    // (never of a program in the background that merely says it has the focus). Known at
    // once (the focus is followed), or nothing.
    virtual ElementRef fokusElement(std::optional<pid_t> pid) const = 0;
    // Asks the element's application, with a deadline of half a second. A value of more
    // than maxWertZeichen characters is nothing (its length is asked first).
    virtual QCoro::Task<std::optional<QString>> attribut(ElementRef element, ElementAttribut attribut) = 0;
    // Nothing when the element is gone or its application does not answer.
    virtual QCoro::Task<std::optional<Feldart>> feldart(ElementRef element) = 0;

    // The clipboard's items with all their types. An owner that does not answer costs at
    // most `frist`; then nothing.
    virtual QCoro::Task<std::optional<ZwischenablageInhalt>> zwischenablageLesen(std::chrono::milliseconds frist) = 0;
    virtual void zwischenablageLeeren() = 0;
    virtual void setZwischenablageText(const QString& text) = 0;
    // Waits until another program has fetched the text last put there by
    // setZwischenablageText after sendePaste (the paste reading it from us), or another
    // program took the clipboard; at most `frist`. Whether the paste fetched it.
    virtual QCoro::Task<bool> abgeholt(std::chrono::milliseconds frist) = 0;
    // Replaces the contents with these items, all types each.
    virtual void zwischenablageSchreiben(const ZwischenablageInhalt& inhalt) = 0;

    // The application in front pastes the primary selection, not the clipboard (xterm's
    // Shift+Insert): the text must be offered there too for its paste. Then the selection is
    // read, offered and given back like the clipboard; a fetch of it counts for abgeholt().
    virtual bool pastetAuswahl() const { return false; }
    virtual QCoro::Task<std::optional<ZwischenablageInhalt>> auswahlLesen(std::chrono::milliseconds frist)
    {
        Q_UNUSED(frist);
        co_return std::nullopt;
    }
    // The text last put on the clipboard, offered as the selection as well.
    virtual void setAuswahlText(const QString& text) { Q_UNUSED(text); }
    // Gives the selection back, when it is still the text we offered (the user may have
    // selected something since); empty contents leave no selection.
    virtual void auswahlZuruecklegen(const ZwischenablageInhalt& inhalt) { Q_UNUSED(inhalt); }

    // The modifier keys held now anywhere on the desktop: Shift, Ctrl, Alt and Super (Meta);
    // Alt Gr is typing, not a modifier here.
    virtual Qt::KeyboardModifiers modifiers() const = 0;
    // The focused application's paste (Ctrl+V, Ctrl+Shift+V in terminals, Shift+Insert where
    // pastetAuswahl()) and copy (Ctrl+C) keystrokes.
    virtual void sendePaste() = 0;
    virtual void sendeKopieren() = 0;

Q_SIGNALS:
    // Every change of the clipboard, by us or anyone else; it may come a moment after the
    // call that made it.
    void zwischenablageGeaendert();
};

// The clipboard's changes from the making of this on, counted, and waited for.
class AblageAenderungen {
public:
    explicit AblageAenderungen(Desktop& desktop);
    ~AblageAenderungen();
    AblageAenderungen(const AblageAenderungen&) = delete;
    AblageAenderungen& operator=(const AblageAenderungen&) = delete;

    // Whether the clipboard changed since the making, or since the last call.
    bool neue();
    bool irgendeine() const { return m_anzahl > 0; }
    // Waits until a change not yet taken by neue() comes, at most `frist`; whether one came.
    QCoro::Task<bool> abwarten(std::chrono::milliseconds frist);

private:
    Desktop& m_desktop;
    QMetaObject::Connection m_verbindung;
    int m_anzahl = 0;
    int m_genommen = 0;
};
