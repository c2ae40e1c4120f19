#pragma once

#include "platform/Desktop.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

// An element known by a number.
class FakeElement final : public DesktopElement {
public:
    explicit FakeElement(int id)
        : m_id(id)
    { }
    bool gleich(const DesktopElement& anderes) const override
    {
        const auto* fake = dynamic_cast<const FakeElement*>(&anderes);
        return fake && fake->m_id == m_id;
    }
    int id() const { return m_id; }

private:
    int m_id;
};

// Tells waiting pastes that their text was fetched.
class FakeAbholung final : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void abgeholt();
};

// A desktop whose state the test sets, and which records the keystrokes sent to it.
class FakeDesktop final : public Desktop {
public:
    std::optional<FokussierteAnwendung> fokussierteAnwendung() const override { return m_vorne; }
    std::optional<QRect> fensterRahmen() const override { return m_rahmen; }
    QList<AnwendungsEintrag> laufendeAnwendungen() const override { return laufende; }
    QList<AnwendungsEintrag> installierteAnwendungen() override { return installierte; }
    std::optional<AnwendungsEintrag> anwendung(const QString& id) const override
    {
        for (const auto& liste : {laufende, installierte})
            for (const AnwendungsEintrag& e : liste)
                if (e.id == id)
                    return e;
        return std::nullopt;
    }
    bool kannTastenSenden() const override { return tasten; }
    bool kannFelderLesen() const override { return felder; }
    ElementRef fokusElement(std::optional<pid_t> pid) const override;
    QCoro::Task<std::optional<QString>> attribut(ElementRef element, ElementAttribut attribut) override;
    QCoro::Task<std::optional<Feldart>> feldart(ElementRef element) override;

    QCoro::Task<std::optional<ZwischenablageInhalt>> zwischenablageLesen(std::chrono::milliseconds frist) override;
    void zwischenablageLeeren() override { aendern({}); }
    void setZwischenablageText(const QString& text) override;
    QCoro::Task<bool> abgeholt(std::chrono::milliseconds frist) override;
    void zwischenablageSchreiben(const ZwischenablageInhalt& inhalt) override { aendern(inhalt); }

    // What the clipboard holds now, and its text.
    const ZwischenablageInhalt& inhalt() const { return m_inhalt; }
    std::optional<QString> text() const;
    // Another program fetches the text we put there (a paste reading it).
    void abholen();

    bool pastetAuswahl() const override { return auswahlPaste; }
    QCoro::Task<std::optional<ZwischenablageInhalt>> auswahlLesen(std::chrono::milliseconds frist) override;
    void setAuswahlText(const QString& text) override
    {
        auswahl = {ZwischenablageItem {{QStringLiteral("text/plain"), text.toUtf8()}}};
        m_auswahlUnsere = true;
    }
    void auswahlZuruecklegen(const ZwischenablageInhalt& inhalt) override
    {
        if (m_auswahlUnsere)
            auswahl = inhalt;
        m_auswahlUnsere = false;
    }
    // The user selects something: the selection is no longer ours.
    void auswaehlen(const ZwischenablageInhalt& inhalt)
    {
        auswahl = inhalt;
        m_auswahlUnsere = false;
    }

    Qt::KeyboardModifiers modifiers() const override
    {
        ++modifierAbfragen;
        return modifier;
    }
    void sendePaste() override;
    void sendeKopieren() override;

    void setFokussiert(std::optional<FokussierteAnwendung> app) { m_vorne = std::move(app); }
    void setFensterRahmen(std::optional<QRect> rahmen) { m_rahmen = rahmen; }
    // The focused element of an application (0: none).
    void setFokus(pid_t pid, int element) { m_fokus.insert(pid, element); }
    void setAttribut(int element, ElementAttribut attribut, const QString& wert)
    {
        m_attribute[element][int(attribut)] = wert;
    }
    void entferneAttribut(int element, ElementAttribut attribut) { m_attribute[element].remove(int(attribut)); }
    void setFeldart(int element, Feldart art) { m_arten[element] = art; }
    void entferneFeldart(int element) { m_arten.remove(element); }
    // Someone changes the clipboard.
    void aendern(const ZwischenablageInhalt& inhalt);

    bool tasten = true;
    QList<AnwendungsEintrag> laufende;
    QList<AnwendungsEintrag> installierte;
    bool felder = true;
    // The clipboard's owner does not answer: reads wait out their deadline and find nothing.
    bool besitzerHaengt = false;
    // Pastes fetch the text at once, as applications do; off: the test fetches with abholen().
    bool pasteHoltAb = true;
    int lesungen = 0;
    // How often a kind of field was asked for.
    int artGelesen = 0;
    // Every attribute asked for, by element number, in order.
    QList<std::pair<int, ElementAttribut>> gelesen;
    // Called as an attribute is read, before the answer: the user acting between two reads.
    std::function<void(int element, ElementAttribut attribut)> beimLesen;
    Qt::KeyboardModifiers modifier;
    // How often the held modifiers were asked for.
    mutable int modifierAbfragen = 0;
    // The application in front pastes the selection, and what is selected now.
    bool auswahlPaste = false;
    ZwischenablageInhalt auswahl;
    // "paste: <clipboard text then>" (where the selection is pasted: "paste auswahl: <its
    // text>") and "kopieren", in order.
    QStringList gesendet;
    // What the application in front does on a copy keystroke (nothing by default).
    std::function<void()> beimKopieren;

private:
    std::optional<FokussierteAnwendung> m_vorne;
    std::optional<QRect> m_rahmen;
    QHash<pid_t, int> m_fokus;
    QHash<int, QHash<int, QString>> m_attribute;
    QHash<int, Feldart> m_arten;
    ZwischenablageInhalt m_inhalt;
    qint64 m_stand = 0; // counts the contents
    bool m_auswahlUnsere = false;
    qint64 m_gesetzt = 0; // the contents with our text
    qint64 m_abgeholt = -1; // the contents fetched
    std::unique_ptr<FakeAbholung> m_signale = std::make_unique<FakeAbholung>();
};
