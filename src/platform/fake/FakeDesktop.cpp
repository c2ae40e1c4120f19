#include "FakeDesktop.h"

ElementRef FakeDesktop::fokusElement(std::optional<pid_t> pid) const
{
    if (!vertraut)
        return nullptr;
    const int id = m_fokus.value(pid.value_or(m_vorne ? m_vorne->pid : 0), 0);
    return id ? std::make_shared<FakeElement>(id) : nullptr;
}

std::optional<QString> FakeDesktop::attribut(const DesktopElement& element, ElementAttribut attribut) const
{
    const auto* fake = dynamic_cast<const FakeElement*>(&element);
    if (!fake || !m_attribute.value(fake->id()).contains(int(attribut)))
        return std::nullopt;
    return m_attribute.value(fake->id()).value(int(attribut));
}

void FakeDesktop::setZwischenablageText(const QString& text)
{
    aendern({ZwischenablageItem {{QStringLiteral("text/plain"), text.toUtf8()}}});
}

std::optional<QString> FakeDesktop::zwischenablageText() const
{
    for (const ZwischenablageItem& item : m_inhalt)
        if (item.contains(QStringLiteral("text/plain")))
            return QString::fromUtf8(item.value(QStringLiteral("text/plain")));
    return std::nullopt;
}

void FakeDesktop::aendern(const ZwischenablageInhalt& inhalt)
{
    m_inhalt = inhalt;
    ++m_changeCount;
}

void FakeDesktop::sendePaste()
{
    gesendet << QStringLiteral("paste: ") + zwischenablageText().value_or(QString());
}

void FakeDesktop::sendeKopieren()
{
    gesendet << QStringLiteral("kopieren");
}
