/*
 * Locks the default collection of the Secret Service over the session bus and unlocks it again
 * without asking a user. Both functions first resolve the alias "default" to an object path and
 * give up when there is none. Their calls go through one blocking helper, which logs a failed
 * reply but still returns it, so the caller has to test the reply type. Unlocking needs an open
 * session first, because the secret that carries the password names it.
 */
#include "TestSchluesselbund.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDebug>

// A secret as the Secret Service carries it over D-Bus: (oayays).
struct DBusGeheimnis {
    QDBusObjectPath sitzung;
    QByteArray parameter;
    QByteArray wert;
    QString inhaltstyp;
};
Q_DECLARE_METATYPE(DBusGeheimnis)

QDBusArgument& operator<<(QDBusArgument& arg, const DBusGeheimnis& g)
{
    arg.beginStructure();
    // The order of the fields is the wire format (oayays); operator>> must read them in the same
    // order.
    arg << g.sitzung << g.parameter << g.wert << g.inhaltstyp;
    arg.endStructure();
    return arg;
}
const QDBusArgument& operator>>(const QDBusArgument& arg, DBusGeheimnis& g)
{
    arg.beginStructure();
    arg >> g.sitzung >> g.parameter >> g.wert >> g.inhaltstyp;
    arg.endStructure();
    return arg;
}

namespace {

const QString dienst = QStringLiteral("org.freedesktop.secrets");
const QString pfad = QStringLiteral("/org/freedesktop/secrets");

QDBusMessage rufen(const QString& methode, const QVariantList& argumente,
    const QString& an = QStringLiteral("org.freedesktop.Secret.Service"))
{
    QDBusMessage aufruf = QDBusMessage::createMethodCall(dienst, pfad, an, methode);
    aufruf.setArguments(argumente);
    const QDBusMessage antwort = QDBusConnection::sessionBus().call(aufruf);
    if (antwort.type() != QDBusMessage::ReplyMessage)
        qWarning().noquote() << methode << antwort.errorMessage();
    return antwort;
}

QDBusObjectPath standardSammlung()
{
    const QDBusMessage antwort = rufen(QStringLiteral("ReadAlias"), {QStringLiteral("default")});
    return antwort.type() == QDBusMessage::ReplyMessage ? antwort.arguments().value(0).value<QDBusObjectPath>()
                                                        : QDBusObjectPath();
}

} // namespace

namespace TestSchluesselbund {

bool sperren()
{
    const QDBusObjectPath sammlung = standardSammlung();
    // The service answers "/" when the alias points to no collection; an empty path means the call
    // itself failed.
    if (sammlung.path().isEmpty() || sammlung.path() == QStringLiteral("/"))
        return false;
    const QDBusMessage antwort
        = rufen(QStringLiteral("Lock"), {QVariant::fromValue(QList<QDBusObjectPath> {sammlung})});
    if (antwort.type() != QDBusMessage::ReplyMessage)
        return false;
    // Lock lists what it locked at once; a collection that would first need a prompt is not in the
    // list and counts as not locked.
    const auto gesperrt = qdbus_cast<QList<QDBusObjectPath>>(antwort.arguments().value(0));
    return gesperrt.contains(sammlung);
}

bool entsperren()
{
    // Without this registration QtDBus cannot marshal the struct inside the QVariant passed below.
    qDBusRegisterMetaType<DBusGeheimnis>();
    const QDBusObjectPath sammlung = standardSammlung();
    if (sammlung.path().isEmpty() || sammlung.path() == QStringLiteral("/"))
        return false;
    // A "plain" session negotiates no key, so the secret's parameter stays empty. The reply's
    // second value is the session path.
    const QDBusMessage sitzung
        = rufen(QStringLiteral("OpenSession"), {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
    if (sitzung.type() != QDBusMessage::ReplyMessage)
        return false;
    // Unlocking normally asks the user; gnome-keyring takes the password directly.
    const DBusGeheimnis passwort {sitzung.arguments().at(1).value<QDBusObjectPath>(), {},
        qgetenv("VELODIKT_TEST_KEYRING_PASSWORD"), QStringLiteral("text/plain")};
    return rufen(QStringLiteral("UnlockWithMasterPassword"),
               {QVariant::fromValue(sammlung), QVariant::fromValue(passwort)},
               QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"))
               .type()
        == QDBusMessage::ReplyMessage;
}

} // namespace TestSchluesselbund
