#pragma once

#include "platform/Desktop.h"

#include <QHash>
#include <QStringList>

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

// A desktop whose state the test sets, and which records the keystrokes sent to it.
class FakeDesktop final : public Desktop {
public:
    std::optional<FrontmostApplication> frontmostApplication() const override { return m_vorne; }
    bool istVertraut() const override { return vertraut; }
    ElementRef fokusElement(std::optional<pid_t> pid) const override;
    std::optional<QString> attribut(const DesktopElement& element, ElementAttribut attribut) const override;

    ZwischenablageInhalt zwischenablage() const override { return m_inhalt; }
    void zwischenablageLeeren() override { aendern({}); }
    void setZwischenablageText(const QString& text) override;
    std::optional<QString> zwischenablageText() const override;
    void zwischenablageSchreiben(const ZwischenablageInhalt& inhalt) override { aendern(inhalt); }
    qint64 changeCount() const override { return m_changeCount; }

    std::uint64_t modifierFlags() const override { return modifier; }
    void sendePaste() override;
    void sendeKopieren() override;

    void setFrontmost(std::optional<FrontmostApplication> app) { m_vorne = std::move(app); }
    // The focused element of an application (0: none).
    void setFokus(pid_t pid, int element) { m_fokus.insert(pid, element); }
    void setAttribut(int element, ElementAttribut attribut, const QString& wert)
    {
        m_attribute[element][int(attribut)] = wert;
    }
    // Someone changes the clipboard.
    void aendern(const ZwischenablageInhalt& inhalt);

    bool vertraut = true;
    std::uint64_t modifier = 0;
    // "paste: <clipboard text then>" and "kopieren", in order.
    QStringList gesendet;

private:
    std::optional<FrontmostApplication> m_vorne;
    QHash<pid_t, int> m_fokus;
    QHash<int, QHash<int, QString>> m_attribute;
    ZwischenablageInhalt m_inhalt;
    qint64 m_changeCount = 0;
};
