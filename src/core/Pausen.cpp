#include "Pausen.h"

#include <QTimer>

Pausen::~Pausen()
{
    // Nobody to resume into any more: the owner is gone. Only the timers go.
    for (const Schlaefer& s : m_schlaefer)
        delete s.wecker;
}

void Pausen::hinlegen(std::coroutine_handle<> h, std::chrono::milliseconds dauer)
{
    auto* wecker = new QTimer(this);
    wecker->setSingleShot(true);
    m_schlaefer.push_back({wecker, h});
    wecker->callOnTimeout(this, [this, wecker] { wecken(wecker); });
    wecker->start(dauer);
}

void Pausen::wecken(QTimer* wecker)
{
    const auto s = std::find_if(
        m_schlaefer.begin(), m_schlaefer.end(), [wecker](const Schlaefer& x) { return x.wecker == wecker; });
    if (s == m_schlaefer.end())
        return;
    const std::coroutine_handle<> h = s->coroutine;
    m_schlaefer.erase(s);
    wecker->deleteLater();
    h.resume();
}

void Pausen::alleWecken()
{
    // A woken coroutine may lie down again; it waits for its own time then.
    std::list<Schlaefer> alle;
    alle.swap(m_schlaefer);
    for (const Schlaefer& s : alle)
        delete s.wecker;
    for (const Schlaefer& s : alle)
        s.coroutine.resume();
}
