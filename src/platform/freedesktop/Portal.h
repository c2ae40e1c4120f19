#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>
#include <chrono>
#include <optional>

// The desktop portal (org.freedesktop.portal.Desktop on the session bus). Its methods
// answer with a request object whose Response signal carries the result, perhaps after a
// dialog; nothing here waits on the GUI thread.
namespace Portal {

QString dienst();
QString pfad();

// A token unique in this process, for handle_token and session_handle_token.
QString token(const QString& art);

// Calls `methode` of `schnittstelle` with `argumente`, the last of which are the options
// (the handle_token is added), and gives the results once the portal has answered; nothing
// when the call failed, the user declined or `frist` passed.
QCoro::Task<std::optional<QVariantMap>> anfrage(QDBusConnection bus, QString schnittstelle, QString methode,
    QVariantList argumente, std::chrono::milliseconds frist);

} // namespace Portal

// Receives one request's Response (D-Bus connects signals to slots only).
class PortalAntwort final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    std::optional<std::pair<uint, QVariantMap>> antwort;

public Q_SLOTS:
    void beantworten(uint code, const QVariantMap& ergebnisse);

Q_SIGNALS:
    void beantwortet();
};
