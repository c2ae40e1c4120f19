#pragma once

#include "platform/Desktop.h"

// A desktop whose frontmost application the test sets.
class FakeDesktop final : public Desktop {
public:
    std::optional<FrontmostApplication> frontmostApplication() const override { return m_vorne; }
    void setFrontmost(std::optional<FrontmostApplication> app) { m_vorne = std::move(app); }

private:
    std::optional<FrontmostApplication> m_vorne;
};
