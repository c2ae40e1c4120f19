#include "Schluesselbund.h"

#include "platform/Log.h"

#include <QCoroFuture>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>
#include <mutex>
#include <shared_mutex>

namespace {

SecretItems* installierterSpeicher = nullptr;
// Reads and writes run on worker threads too: the store is not replaced (or destroyed by
// its owner after setSpeicher(nullptr)) while one of them still uses it.
std::shared_mutex speicherSperre;

} // namespace

namespace Schluesselbund {

void setSpeicher(SecretItems* speicher)
{
    const std::unique_lock allein(speicherSperre);
    installierterSpeicher = speicher;
}

std::optional<QString> read(const QString& service)
{
    return lies(service).wert;
}

Lesung lies(const QString& service)
{
    const std::shared_lock gemeinsam(speicherSperre);
    if (!installierterSpeicher)
        return {};
    QByteArray daten;
    const SchluesselbundErgebnis status = installierterSpeicher->lesen(service, daten);
    if (status != SchluesselbundErgebnis::ok)
        return {std::nullopt, status == SchluesselbundErgebnis::gesperrt};
    QStringDecoder utf8(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8(daten);
    if (utf8.hasError())
        return {};
    return {text, false};
}

bool save(const QString& wert, const QString& service)
{
    const std::shared_lock gemeinsam(speicherSperre);
    if (!installierterSpeicher) {
        qCCritical(lcSchluesselbund).noquote()
            << QStringLiteral("Schlüsselbund: Schreiben fehlgeschlagen (%1): kein Schlüsselbund").arg(service);
        return false;
    }
    SecretItems& speicher = *installierterSpeicher;
    const QByteArray daten = wert.toUtf8();

    SchluesselbundErgebnis ergebnis = speicher.aendern(service, daten);
    if (ergebnis == SchluesselbundErgebnis::ok)
        return true;
    if (ergebnis != SchluesselbundErgebnis::fehlt)
        qCCritical(lcSchluesselbund).noquote()
            << QStringLiteral("Schlüsselbund: Ändern fehlgeschlagen (%1): %2 — versuche Neuanlage")
                   .arg(service, wort(ergebnis));

    // The stored item is never deleted to make room: if the new data cannot be written,
    // the old data (an API key, all custom modes) must still be there.
    ergebnis = speicher.anlegen(service, daten);
    if (ergebnis == SchluesselbundErgebnis::schonDa)
        ergebnis = speicher.aendern(service, daten);
    if (ergebnis == SchluesselbundErgebnis::ok)
        return true;
    qCCritical(lcSchluesselbund).noquote()
        << QStringLiteral("Schlüsselbund: Schreiben fehlgeschlagen (%1): %2").arg(service, wort(ergebnis));
    return false;
}

QCoro::Task<std::optional<QString>> lesen(QString service)
{
    // A future awaited as a temporary dies too early with g++ 12: keep it in a local.
    QFuture<std::optional<QString>> gelesen = QtConcurrent::run([service] { return read(service); });
    co_await gelesen;
    co_return gelesen.result();
}

QCoro::Task<Lesung> abfragen(QString service)
{
    QFuture<Lesung> gelesen = QtConcurrent::run([service] { return lies(service); });
    co_await gelesen;
    co_return gelesen.result();
}

QCoro::Task<bool> sichern(QString wert, QString service)
{
    QFuture<bool> gesichert = QtConcurrent::run([wert, service] {
        save(wert, service);
        return read(service) == wert;
    });
    co_await gesichert;
    co_return gesichert.result();
}

} // namespace Schluesselbund
