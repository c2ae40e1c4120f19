#pragma once

// Another process's user interface as a screen reader sees it: the accessibility bus
// (AT-SPI 2 over D-Bus), walked with blocking calls. Only for windows of other processes:
// a process cannot answer its own blocking calls.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QRect>
#include <QString>
#include <algorithm>
#include <functional>
#include <optional>

class AtspiBaum {
public:
    struct Knoten {
        QString bus;
        QString pfad;
        bool operator==(const Knoten&) const = default;
    };

    // AT-SPI state numbers used by the tests.
    static constexpr int active = 1;
    static constexpr int enabled = 8;
    static constexpr int checked = 4;
    static constexpr int showing = 25;
    static constexpr int sensitive = 24; // GTK 4 says this, not enabled

    AtspiBaum()
        : m_bus(verbinden())
    { }

    bool verbunden() const { return m_bus.isConnected(); }

    // The root of the application with that process id, once it has registered.
    std::optional<Knoten> anwendung(qint64 pid)
    {
        const QDBusMessage a
            = rufen({QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")},
                QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
        for (const Knoten& k : knotenListe(a)) {
            const QDBusMessage p
                = m_bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                 QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
                                 QStringLiteral("GetConnectionUnixProcessID"))
                    << k.bus);
            if (!p.arguments().isEmpty() && p.arguments().first().toLongLong() == pid)
                return k;
        }
        return std::nullopt;
    }

    // The root of the application with that name (as the toolkit names it: the program's name).
    std::optional<Knoten> anwendung(const QString& name_)
    {
        const QDBusMessage a
            = rufen({QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root")},
                QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
        for (const Knoten& k : knotenListe(a))
            if (name(k) == name_)
                return k;
        return std::nullopt;
    }

    // Whether a window of the application with that process id is the active one.
    bool aktiv(qint64 pid)
    {
        const auto wurzel = anwendung(pid);
        if (!wurzel)
            return false;
        const QList<Knoten> fenster = kinder(*wurzel);
        return std::any_of(fenster.cbegin(), fenster.cend(), [&](const Knoten& f) { return hat(f, active); });
    }

    QString name(const Knoten& k) { return eigenschaft(k, QStringLiteral("Name")).toString(); }
    QString beschreibung(const Knoten& k) { return eigenschaft(k, QStringLiteral("Description")).toString(); }
    QString rolle(const Knoten& k)
    {
        const QDBusMessage a = rufen(k, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRoleName"));
        return a.arguments().isEmpty() ? QString() : a.arguments().first().toString();
    }
    // The role's number (GetRoleName says "text" for a password field too; this says 40).
    uint rollenNummer(const Knoten& k)
    {
        const QDBusMessage a = rufen(k, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole"));
        return a.arguments().isEmpty() ? 0 : a.arguments().first().toUInt();
    }
    static constexpr uint passwortText = 40;
    // Toolkits name their roles differently (GTK 4: "switch", "button"); the numbers agree.
    static constexpr uint ankreuzfeld = 7;
    static constexpr uint knopf = 43;
    QList<Knoten> kinder(const Knoten& k)
    {
        return knotenListe(rufen(k, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren")));
    }
    bool hat(const Knoten& k, int zustand)
    {
        const QDBusMessage a = rufen(k, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState"));
        QList<uint> woerter;
        if (!a.arguments().isEmpty())
            a.arguments().first().value<QDBusArgument>() >> woerter;
        return zustand / 32 < woerter.size() && (woerter[zustand / 32] & (1u << (zustand % 32)));
    }
    // The labels a control is labelled by (combo boxes are named by their entry).
    QStringList beschriftungen(const Knoten& k)
    {
        QStringList namen;
        const QDBusMessage a = rufen(k, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRelationSet"));
        if (a.arguments().isEmpty())
            return namen;
        const QDBusArgument arg = a.arguments().first().value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            uint art = 0;
            arg.beginStructure();
            arg >> art;
            const QList<Knoten> ziele = knoten(arg);
            if (art == 2) // labelled by
                for (const Knoten& ziel : ziele)
                    namen << name(ziel);
            arg.endStructure();
        }
        arg.endArray();
        return namen;
    }

    // Every node below `wurzel`, in reading order (depth first); at most `hoechstens`.
    QList<Knoten> alle(const Knoten& wurzel, int hoechstens = 5000)
    {
        QList<Knoten> liste;
        std::function<void(const Knoten&)> gehen = [&](const Knoten& k) {
            for (const Knoten& kind : kinder(k)) {
                if (liste.size() >= hoechstens)
                    return;
                liste.append(kind);
                gehen(kind);
            }
        };
        gehen(wurzel);
        return liste;
    }
    // The first node with that role and name below `wurzel`, after `nach` when given.
    std::optional<Knoten> finden(
        const Knoten& wurzel, const QString& rolle_, const QString& name_, std::optional<Knoten> nach = std::nullopt)
    {
        bool suchen = !nach;
        for (const Knoten& k : alle(wurzel)) {
            if (!suchen) {
                suchen = k == *nach;
                continue;
            }
            if (rolle(k) == rolle_ && name(k) == name_)
                return k;
        }
        return std::nullopt;
    }

    // The first action (press, toggle) as a screen reader's user triggers it.
    bool druecken(const Knoten& k)
    {
        const QDBusMessage a
            = rufen(k, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {QVariant(0)});
        return !a.arguments().isEmpty() && a.arguments().first().toBool();
    }
    bool textSetzen(const Knoten& k, const QString& text)
    {
        const QDBusMessage a
            = rufen(k, QStringLiteral("org.a11y.atspi.EditableText"), QStringLiteral("SetTextContents"), {text});
        return !a.arguments().isEmpty() && a.arguments().first().toBool();
    }
    // Where the node is on the screen, for a real click.
    std::optional<QRect> rahmen(const Knoten& k)
    {
        const QDBusMessage a
            = rufen(k, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"), {QVariant(uint(0))});
        if (a.type() != QDBusMessage::ReplyMessage || a.arguments().isEmpty())
            return std::nullopt;
        int x = 0, y = 0, b = 0, h = 0;
        const QDBusArgument arg = a.arguments().first().value<QDBusArgument>();
        arg.beginStructure();
        arg >> x >> y >> b >> h;
        arg.endStructure();
        if (b <= 0 || h <= 0)
            return std::nullopt;
        return QRect(x, y, b, h);
    }
    QString text(const Knoten& k)
    {
        const QDBusMessage a = rufen(k, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"), {0, -1});
        return a.arguments().isEmpty() ? QString() : a.arguments().first().toString();
    }

private:
    static QDBusConnection verbinden()
    {
        const QDBusMessage a
            = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
        const QString adresse = a.arguments().isEmpty() ? QString() : a.arguments().first().toString();
        return QDBusConnection::connectToBus(adresse, QStringLiteral("velodikt-test-atspi"));
    }

    QDBusMessage rufen(
        const Knoten& k, const QString& schnittstelle, const QString& methode, const QVariantList& argumente = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(k.bus, k.pfad, schnittstelle, methode);
        m.setArguments(argumente);
        return m_bus.call(m, QDBus::Block, 5000);
    }
    QVariant eigenschaft(const Knoten& k, const QString& name_)
    {
        const QDBusMessage a = rufen(k, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
            {QStringLiteral("org.a11y.atspi.Accessible"), name_});
        return a.arguments().isEmpty() ? QVariant() : a.arguments().first().value<QDBusVariant>().variant();
    }
    static QList<Knoten> knotenListe(const QDBusMessage& antwort)
    {
        if (antwort.arguments().isEmpty())
            return {};
        return knoten(antwort.arguments().first().value<QDBusArgument>());
    }
    // An a(so) list: bus names with object paths.
    static QList<Knoten> knoten(const QDBusArgument& arg)
    {
        QList<Knoten> liste;
        arg.beginArray();
        while (!arg.atEnd()) {
            QString bus;
            QDBusObjectPath pfad;
            arg.beginStructure();
            arg >> bus >> pfad;
            arg.endStructure();
            liste.append({bus, pfad.path()});
        }
        arg.endArray();
        return liste;
    }

    QDBusConnection m_bus;
};
