#include "Schluesselbund.h"

#include "platform/Log.h"

#include <QCoroFuture>
#include <QStringDecoder>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <mutex>
#include <shared_mutex>

// Shared with the worker threads, so a read still running when its keyring is destroyed
// neither reaches a destroyed store nor keeps it from being destroyed for long.
struct Schluesselbund::Zugang {
    SecretItems* speicher = nullptr;
    std::shared_mutex sperre;

    Lesung lies(const QString& service)
    {
        const std::shared_lock gemeinsam(sperre);
        if (!speicher)
            return {std::nullopt, false, true};
        const auto gelesen = speicher->lesen(service);
        if (!gelesen)
            return {std::nullopt, gelesen.error() == SchluesselbundFehler::gesperrt, true};
        if (!*gelesen)
            return {};
        QStringDecoder utf8(
            QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString text = utf8(**gelesen);
        if (utf8.hasError())
            return {std::nullopt, false, true};
        return {text, false, false};
    }

    bool save(const QString& wert, const QString& service)
    {
        const std::shared_lock gemeinsam(sperre);
        if (!speicher) {
            qCCritical(lcSchluesselbund).noquote()
                << QStringLiteral("Schlüsselbund: Schreiben fehlgeschlagen (%1): kein Schlüsselbund").arg(service);
            return false;
        }
        const auto geschrieben = speicher->schreiben(service, wert.toUtf8());
        if (!geschrieben)
            qCCritical(lcSchluesselbund).noquote() << QStringLiteral("Schlüsselbund: Schreiben fehlgeschlagen (%1): %2")
                                                          .arg(service, wort(geschrieben.error()));
        return geschrieben.has_value();
    }
};

Schluesselbund::Schluesselbund(SecretItems& speicher)
    : m_zugang(std::make_shared<Zugang>())
{
    m_zugang->speicher = &speicher;
}

Schluesselbund::~Schluesselbund()
{
    const std::unique_lock allein(m_zugang->sperre);
    m_zugang->speicher = nullptr;
}

// The tasks below hold the shared access, never `this`: the keyring may be gone when the
// worker answers.
namespace {

// A keyring call may take up to 25 s (a locked collection, a stalled daemon): keyring work
// has threads of its own, so the clipboard reads of a paste never queue behind it. Never
// destroyed: a call still hanging when the program ends must not hold up its end.
QThreadPool* faeden()
{
    static QThreadPool* const eigene = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(2);
        return pool;
    }();
    return eigene;
}

QCoro::Task<Schluesselbund::Lesung> lesenUeber(std::shared_ptr<Schluesselbund::Zugang> zugang, QString service)
{
    // A future awaited as a temporary dies too early with g++ 12: keep it in a local.
    QFuture<Schluesselbund::Lesung> gelesen
        = QtConcurrent::run(faeden(), [zugang, service] { return zugang->lies(service); });
    co_await gelesen;
    co_return gelesen.result();
}

QCoro::Task<bool> schreibenUeber(std::shared_ptr<Schluesselbund::Zugang> zugang, QString wert, QString service)
{
    QFuture<bool> geschrieben = QtConcurrent::run(faeden(), [zugang, wert, service] {
        zugang->save(wert, service);
        return zugang->lies(service).wert == wert;
    });
    co_await geschrieben;
    co_return geschrieben.result();
}

} // namespace

QCoro::Task<Schluesselbund::Lesung> Schluesselbund::lesen(QString service) const
{
    return lesenUeber(m_zugang, std::move(service));
}

QCoro::Task<bool> Schluesselbund::schreiben(QString wert, QString service) const
{
    return schreibenUeber(m_zugang, std::move(wert), std::move(service));
}
