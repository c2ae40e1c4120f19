/*
 * Turns the portal's two-step calls, a method reply and a later Response signal, into one
 * awaitable. anfrage() makes a token, predicts the request's path from it, subscribes a
 * PortalAntwort there, sends the call and waits for the signal. beantworten() stores the response
 * before it signals, so an early answer is found without waiting. Failure, refusal and timeout all
 * come back as nullopt; only the log tells them apart.
 */
#include "Portal.h"

#include "platform/Log.h"

#include <QCoroDBusPendingCall>
#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QPointer>
#include <atomic>
#include <memory>

namespace Portal {

QString dienst()
{
    return QStringLiteral("org.freedesktop.portal.Desktop");
}

QString pfad()
{
    return QStringLiteral("/org/freedesktop/portal/desktop");
}

QString token(const QString& art)
{
    static std::atomic<int> zaehler = 0;
    // One counter serves all kinds: if "anfrage" drew 1, "eingabe" gets velodikt_eingabe_2. It is
    // atomic, so two threads cannot draw the same number.
    return QStringLiteral("velodikt_%1_%2").arg(art).arg(++zaehler);
}

namespace {

QString anfragePfad(const QDBusConnection& bus, const QString& token)
{
    // The portal's own rule: the caller's unique name without the colon, dots as underscores.
    QString absender = bus.baseService().mid(1);
    // The unique name ":1.42" ends up as "1_42", so with the token velodikt_anfrage_1 the path
    // ends in request/1_42/velodikt_anfrage_1.
    absender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(absender, token);
}

bool abonnieren(QDBusConnection& bus, const QString& pfad, PortalAntwort* antwort)
{
    // The slot is looked up by its text, so a renamed beantworten() or changed parameters would
    // fail only at run time.
    return bus.connect(dienst(), pfad, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
        antwort, SLOT(beantworten(uint, QVariantMap)));
}

} // namespace

QCoro::Task<std::optional<QVariantMap>> anfrage(QDBusConnection bus, QString schnittstelle, QString methode,
    QVariantList argumente, std::chrono::milliseconds frist)
{
    const QString tok = token(QStringLiteral("anfrage"));
    // Listening before the call: the answer may come before the call's reply is read.
    auto antwort = std::make_unique<PortalAntwort>();
    QPointer<PortalAntwort> empfaenger = antwort.get();
    QString erwartet = anfragePfad(bus, tok);
    abonnieren(bus, erwartet, antwort.get());

    // The options are taken off the end, given the token and put back. An empty argument list
    // becomes one that holds just the options.
    QVariantMap optionen = argumente.isEmpty() ? QVariantMap() : argumente.takeLast().toMap();
    optionen.insert(QStringLiteral("handle_token"), tok);
    argumente << optionen;
    QDBusMessage aufruf = QDBusMessage::createMethodCall(dienst(), pfad(), schnittstelle, methode);
    aufruf.setArguments(argumente);
    // frist limits this reply and then, counted afresh, the wait for the response: with 30 s the
    // whole request can take about 60 s.
    QDBusPendingCall ruf = bus.asyncCall(aufruf, static_cast<int>(frist.count()));
    co_await ruf;
    const QDBusMessage rueckgabe = ruf.reply();
    // Holds erwartet by reference, so after a change of path it removes the newer subscription.
    const auto aufraeumen = [&] {
        bus.disconnect(dienst(), erwartet, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
            antwort.get(), SLOT(beantworten(uint, QVariantMap)));
    };
    if (rueckgabe.type() != QDBusMessage::ReplyMessage || rueckgabe.arguments().isEmpty()) {
        qCWarning(lcAusgabe).noquote()
            << QStringLiteral("Portal: %1.%2 fehlgeschlagen: %3").arg(schnittstelle, methode, rueckgabe.errorMessage());
        aufraeumen();
        co_return std::nullopt;
    }
    // Older portals choose the request's path themselves.
    const QString tatsaechlich = rueckgabe.arguments().first().value<QDBusObjectPath>().path();
    if (tatsaechlich != erwartet) {
        aufraeumen();
        erwartet = tatsaechlich;
        abonnieren(bus, erwartet, antwort.get());
    }
    // A response that came during the call is already stored and its signal has passed; waiting
    // for it now would run into the timeout.
    if (!antwort->antwort)
        co_await qCoro(empfaenger.data(), &PortalAntwort::beantwortet, frist);
    aufraeumen();
    if (!antwort->antwort) {
        qCWarning(lcAusgabe).noquote() << QStringLiteral("Portal: %1.%2 ohne Antwort nach %3 s")
                                              .arg(schnittstelle, methode)
                                              .arg(frist.count() / 1000.0);
        co_return std::nullopt;
    }
    const auto& [code, ergebnisse] = *antwort->antwort;
    // Code 0 is success. 1 is logged as declined and other codes as cancelled, and the results are
    // dropped in both cases.
    if (code != 0) {
        qCInfo(lcAusgabe).noquote() << QStringLiteral("Portal: %1.%2 %3")
                                           .arg(schnittstelle, methode,
                                               code == 1 ? QStringLiteral("abgelehnt") : QStringLiteral("abgebrochen"));
        co_return std::nullopt;
    }
    co_return ergebnisse;
}

} // namespace Portal

void PortalAntwort::beantworten(uint code, const QVariantMap& ergebnisse)
{
    // Only the first response counts, so what anfrage() reads cannot change afterwards.
    if (antwort)
        return;
    antwort = std::pair {code, ergebnisse};
    Q_EMIT beantwortet();
}
