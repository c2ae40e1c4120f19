#pragma once

#include <QObject>
#include <chrono>
#include <coroutine>
#include <list>

class QTimer;

// Pauses of coroutines that their owner can cut short all at once. A coroutine left
// sleeping when the program quits never ends, and neither does what it holds.
class Pausen final : public QObject {
public:
    using QObject::QObject;
    ~Pausen() override;

    struct Warten {
        Pausen& pausen;
        std::chrono::milliseconds dauer;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { pausen.hinlegen(h, dauer); }
        void await_resume() const noexcept { }
    };
    // co_await pausen.schlafen(dauer): resumes after `dauer` or at alleWecken().
    Warten schlafen(std::chrono::milliseconds dauer) { return {*this, dauer}; }

    // Resumes every sleeping coroutine now; the owner tells them why beforehand.
    void alleWecken();
    bool schlaeftJemand() const { return !m_schlaefer.empty(); }

private:
    struct Schlaefer {
        QTimer* wecker;
        std::coroutine_handle<> coroutine;
    };
    void hinlegen(std::coroutine_handle<> h, std::chrono::milliseconds dauer);
    void wecken(QTimer* wecker);

    std::list<Schlaefer> m_schlaefer;
};
