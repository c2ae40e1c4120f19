#include "CanberraSignalton.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <canberra.h>

CanberraSignalton::CanberraSignalton(std::function<void()> ersatz)
    : m_faden(new QThreadPool)
    , m_ersatz(std::move(ersatz))
{
    m_faden->setMaxThreadCount(1);
    m_faden->setExpiryTimeout(-1); // the context belongs to one thread
}

CanberraSignalton::~CanberraSignalton()
{
    m_faden->clear();
    m_faden->start([this] {
        if (m_ctx)
            ca_context_destroy(m_ctx);
        m_ctx = nullptr;
    });
    // A sound server that hangs must not hold up quitting: then the thread is left behind.
    if (m_faden->waitForDone(2000))
        delete m_faden;
}

void CanberraSignalton::beep()
{
    m_faden->start([this] {
        int ergebnis = m_ctx ? CA_SUCCESS : ca_context_create(&m_ctx);
        if (ergebnis == CA_SUCCESS)
            ergebnis = ca_context_play(m_ctx, 0, CA_PROP_EVENT_ID, "bell", CA_PROP_EVENT_DESCRIPTION, "Signalton",
                CA_PROP_APPLICATION_NAME, "Velodikt", CA_PROP_CANBERRA_CACHE_CONTROL, "permanent", nullptr);
        if (ergebnis == CA_SUCCESS)
            return;
        // Made afresh next time: the sound server may have been restarted.
        if (m_ctx)
            ca_context_destroy(m_ctx);
        m_ctx = nullptr;
        qCWarning(lcAudio).noquote()
            << QStringLiteral("Signalton nicht abspielbar: %1").arg(QString::fromUtf8(ca_strerror(ergebnis)));
        QMetaObject::invokeMethod(QCoreApplication::instance(), [ersatz = m_ersatz] {
            if (ersatz)
                ersatz();
        });
    });
}
