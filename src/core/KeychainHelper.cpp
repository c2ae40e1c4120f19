/*
 * Stores and fetches texts by service name in the SecretItems store that setSpeicher installed,
 * with blocking calls and coroutines that run them on a worker thread. Reading passes from lesen
 * or abfragen through lies to the store; writing passes from sichern through save and the
 * replaceable call table aufrufe. Both sides share one store pointer under a reader-writer lock:
 * reads and saves may overlap, while replacing the store waits for them.
 */
#include "KeychainHelper.h"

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

KeychainHelper::Attribute updateAttribute(const QByteArray& daten)
{
    KeychainHelper::Attribute attribute;
    attribute.daten = daten;
    return attribute;
}

} // namespace

namespace KeychainHelper {

// The lambdas look at installierterSpeicher when called, not when built, so the table made at
// program start still finds a store installed later. They take no lock: save already holds
// speicherSperre, which a thread must not take twice.
Aufrufe Aufrufe::standard()
{
    Aufrufe a;
    a.update = [](const Abfrage& q, const Attribute& attribute) {
        return installierterSpeicher ? installierterSpeicher->update(q.service, attribute.daten)
                                     : KeychainStatusCode::nichtVerfuegbar;
    };
    a.add = [](const Attribute& attribute) {
        return installierterSpeicher ? installierterSpeicher->add(attribute.service, attribute.daten)
                                     : KeychainStatusCode::nichtVerfuegbar;
    };
    a.delete_ = [](const Abfrage& q) {
        return installierterSpeicher ? installierterSpeicher->remove(q.service) : KeychainStatusCode::nichtVerfuegbar;
    };
    return a;
}

Aufrufe aufrufe = Aufrufe::standard();

void setSpeicher(SecretItems* speicher)
{
    const std::unique_lock allein(speicherSperre);
    installierterSpeicher = speicher;
}
SecretItems* speicher()
{
    const std::shared_lock gemeinsam(speicherSperre);
    return installierterSpeicher;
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
    const KeychainStatus status = installierterSpeicher->copyMatching(service, daten);
    if (status != KeychainStatusCode::erfolg)
        return {std::nullopt, status == KeychainStatusCode::gesperrt};
    // Stateless turns a sequence cut off at the end into an error; ConvertInitialBom keeps a
    // leading U+FEFF, so that sichern compares the whole text.
    QStringDecoder utf8(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // Naming the type QString forces the decoding here; with auto it would still be pending when
    // hasError() is asked.
    QString text = utf8(daten);
    if (utf8.hasError())
        return {};
    return {text, false};
}

bool save(const QString& wert, const QString& service)
{
    const std::shared_lock gemeinsam(speicherSperre);
    const QByteArray daten = wert.toUtf8();
    const Abfrage q {service};

    KeychainStatus status = aufrufe.update(q, updateAttribute(daten));
    if (status == KeychainStatusCode::erfolg)
        return true;
    // A missing item is the normal first save and is not logged; after other failures the add is
    // still tried.
    if (status != KeychainStatusCode::nichtGefunden)
        qCCritical(lcKeychain).noquote() << QStringLiteral(
            "Keychain-Update fehlgeschlagen (%1): OSStatus %2 — versuche Neuanlage")
                                                .arg(service)
                                                .arg(status);

    // The stored item is never deleted to make room: if the new data cannot be written,
    // the old data (an API key, all custom modes) must still be there.
    Attribute neu;
    neu.service = service;
    neu.daten = daten;
    neu.nachErstemEntsperren = true;
    status = aufrufe.add(neu);
    // Saves may overlap: two get nichtGefunden, one adds, the other gets doppelt here and updates
    // instead.
    if (status == KeychainStatusCode::doppelt)
        status = aufrufe.update(q, updateAttribute(daten));
    if (status == KeychainStatusCode::erfolg)
        return true;
    qCCritical(lcKeychain).noquote()
        << QStringLiteral("Keychain-Write fehlgeschlagen (%1): OSStatus %2").arg(service).arg(status);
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
    // Reading back decides, not the result of save: a failed write still counts as success if the
    // store already holds this very text, and a failed read gives false.
    QFuture<bool> gesichert = QtConcurrent::run([wert, service] {
        save(wert, service);
        return read(service) == wert;
    });
    co_await gesichert;
    co_return gesichert.result();
}

} // namespace KeychainHelper
