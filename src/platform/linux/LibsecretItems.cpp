/*
 * Reads and writes secrets as Secret Service items found by their `service` attribute. lesen() and
 * schreiben() each start with a fresh Suche, which connects, collects the matching items and ends
 * with either those or an error, so its fehler() has to be checked before the rest is used. A read
 * takes the newest item; a write changes the found items in place and creates one only when there
 * are none. The library calls are synchronous and block the calling thread until the service
 * answers. A locked item or collection is reported as `gesperrt`, not unlocked.
 */
#include "LibsecretItems.h"

#include "platform/Log.h"

#include <libsecret/secret.h>
#include <memory>
#include <vector>

namespace {

const SecretSchema* schema()
{
    // Static because callers get a pointer to it. The row with the null name ends the attribute
    // list.
    static const SecretSchema s = {
        "org.velodikt.Velodikt",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &s;
}

// The deleters give library pointers an owner, so that the early returns below release them too;
// unique_ptr does not call a deleter for null.
struct GErrorFrei {
    void operator()(GError* e) const { g_error_free(e); }
};
using Fehler = std::unique_ptr<GError, GErrorFrei>;

struct GObjectFrei {
    void operator()(gpointer o) const { g_object_unref(o); }
};
template<typename T> using GRef = std::unique_ptr<T, GObjectFrei>;

struct HashFrei {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct WertFrei {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};

// The error as a status the callers can tell apart; logged without any secret.
SchluesselbundFehler fehlerStatus(const char* aufruf, const QString& service, GError* fehler)
{
    // A code means something only together with its domain, since the numbers repeat between
    // domains. Whatever matches no branch stays `fehlgeschlagen`. `fehler` must not be null and
    // remains the caller's: callers pass Fehler(f).get(), a temporary that frees the error once
    // the whole statement is done.
    SchluesselbundFehler s = SchluesselbundFehler::fehlgeschlagen;
    if (fehler->domain == SECRET_ERROR && fehler->code == SECRET_ERROR_IS_LOCKED)
        s = SchluesselbundFehler::gesperrt;
    else if (fehler->domain == G_DBUS_ERROR
        && (fehler->code == G_DBUS_ERROR_SERVICE_UNKNOWN || fehler->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER
            || fehler->code == G_DBUS_ERROR_NO_REPLY || fehler->code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND
            || fehler->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED || fehler->code == G_DBUS_ERROR_SPAWN_CHILD_EXITED))
        s = SchluesselbundFehler::nichtErreichbar;
    else if (fehler->domain == G_IO_ERROR && fehler->code == G_IO_ERROR_NOT_FOUND)
        s = SchluesselbundFehler::nichtErreichbar;
    else if (fehler->domain == G_DBUS_ERROR
        && (fehler->code == G_DBUS_ERROR_ACCESS_DENIED || fehler->code == G_DBUS_ERROR_AUTH_FAILED))
        s = SchluesselbundFehler::abgelehnt;
    qCCritical(lcSchluesselbund).noquote()
        << QStringLiteral("Secret Service: %1 für %2 fehlgeschlagen: %3 (%4)")
               .arg(QString::fromUtf8(aufruf), service, QString::fromUtf8(fehler->message), wort(s));
    return s;
}

using Attribute = std::unique_ptr<GHashTable, HashFrei>;

// The attribute table points into `name`, which must outlive it.
Attribute attribute(const QByteArray& name)
{
    // Created without free functions, the table neither copies nor frees its key and value.
    Attribute tabelle(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(tabelle.get(), const_cast<char*>("service"), const_cast<char*>(name.constData()));
    return tabelle;
}

// Every item of one service, locked ones included, on a connection to the Secret Service.
class Suche {
public:
    explicit Suche(const QString& service)
    {
        GError* f = nullptr;
        // On failure m_dienst stays null, so dienst() is usable only when fehler() is empty.
        m_dienst.reset(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &f));
        if (!m_dienst) {
            // Without a reachable Secret Service every call fails the same way; say it once.
            static bool gemeldet = false;
            // Takes ownership before the test below, so the error is freed even when the message
            // was logged earlier.
            const Fehler fehler(f);
            if (!std::exchange(gemeldet, true))
                qCCritical(lcSchluesselbund).noquote()
                    << QStringLiteral("Secret Service nicht erreichbar, Schlüssel sind nicht verfügbar: %1")
                           .arg(QString::fromUtf8(fehler->message));
            m_fehler = SchluesselbundFehler::nichtErreichbar;
            return;
        }
        const QByteArray name = service.toUtf8();
        // SECRET_SEARCH_ALL asks for all matches instead of just one, but neither unlocks items
        // nor loads their secrets; lesen() does the loading itself.
        GList* liste = secret_service_search_sync(
            m_dienst.get(), schema(), attribute(name).get(), SECRET_SEARCH_ALL, nullptr, &f);
        if (f) {
            m_fehler = fehlerStatus("Suche", service, Fehler(f).get());
            return;
        }
        // Each list entry carries a reference that passes to m_treffer, so afterwards only the
        // list nodes are left to free.
        for (GList* l = liste; l; l = l->next)
            m_treffer.emplace_back(static_cast<SecretItem*>(l->data));
        g_list_free(liste);
        m_fehler.reset();
    }

    // Why the search failed; nothing when it was done (with or without items found).
    std::optional<SchluesselbundFehler> fehler() const { return m_fehler; }
    const std::vector<GRef<SecretItem>>& treffer() const { return m_treffer; }
    SecretService* dienst() const { return m_dienst.get(); }

    bool gesperrt() const
    {
        return std::any_of(
            m_treffer.begin(), m_treffer.end(), [](const auto& item) { return secret_item_get_locked(item.get()); });
    }

private:
    GRef<SecretService> m_dienst;
    std::vector<GRef<SecretItem>> m_treffer;
    // Starts as a failure and is cleared only at the end of the constructor, so that an early
    // return cannot look like a finished search.
    std::optional<SchluesselbundFehler> m_fehler = SchluesselbundFehler::fehlgeschlagen;
};

std::unique_ptr<SecretValue, WertFrei> wert(const QByteArray& daten)
{
    // Bytes that are not valid UTF-8 do not survive the round trip: a lone 0xFF comes back as EF
    // BF BD, differs, and the data is labelled as binary.
    const char* art = QString::fromUtf8(daten).toUtf8() == daten ? "text/plain" : "application/octet-stream";
    return std::unique_ptr<SecretValue, WertFrei>(secret_value_new(daten.constData(), daten.size(), art));
}

} // namespace

std::expected<std::optional<QByteArray>, SchluesselbundFehler> LibsecretItems::lesen(const QString& service)
{
    const Suche suche(service);
    if (suche.fehler())
        return std::unexpected(*suche.fehler());
    // Nothing stored is a success without a value, distinct from a failed search.
    if (suche.treffer().empty())
        return std::nullopt;

    // Several items for one service (ours and one stored by hand): the newest wins.
    SecretItem* neuestes = nullptr;
    // With equal times the first one found stays. Only the winner's lock counts: a locked newest
    // item gives `gesperrt` even if an older one is readable, rather than outdated data.
    for (const auto& item : suche.treffer())
        if (!neuestes || secret_item_get_modified(item.get()) > secret_item_get_modified(neuestes))
            neuestes = item.get();
    if (secret_item_get_locked(neuestes))
        return std::unexpected(SchluesselbundFehler::gesperrt);

    GError* f = nullptr;
    if (!secret_item_load_secret_sync(neuestes, nullptr, &f))
        return std::unexpected(fehlerStatus("Lesen", service, Fehler(f).get()));
    std::unique_ptr<SecretValue, WertFrei> geheimnis(secret_item_get_secret(neuestes));
    if (!geheimnis)
        return std::unexpected(SchluesselbundFehler::gesperrt);
    gsize laenge = 0;
    const gchar* bytes = secret_value_get(geheimnis.get(), &laenge);
    // Copies the bytes, which belong to `geheimnis` and go with it on return.
    return QByteArray(bytes, static_cast<qsizetype>(laenge));
}

std::expected<void, SchluesselbundFehler> LibsecretItems::schreiben(const QString& service, const QByteArray& daten)
{
    const Suche suche(service);
    if (suche.fehler())
        return std::unexpected(*suche.fehler());
    // Every item of the service gets the new data in place: a read takes the newest.
    if (!suche.treffer().empty()) {
        // One locked item refuses the whole write before anything is changed; otherwise the loop
        // could stop there with old and new data side by side.
        if (suche.gesperrt())
            return std::unexpected(SchluesselbundFehler::gesperrt);
        const auto geheimnis = wert(daten);
        for (const auto& item : suche.treffer()) {
            GError* f = nullptr;
            if (!secret_item_set_secret_sync(item.get(), geheimnis.get(), nullptr, &f))
                return std::unexpected(fehlerStatus("Ändern", service, Fehler(f).get()));
        }
        return {};
    }

    GError* f = nullptr;
    GRef<SecretCollection> sammlung(secret_collection_for_alias_sync(
        suche.dienst(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &f));
    // The lookup can also return null without an error, when no collection has the default alias;
    // that case is handled next.
    if (f)
        return std::unexpected(fehlerStatus("Schlüsselbund öffnen", service, Fehler(f).get()));
    if (!sammlung) {
        qCCritical(lcSchluesselbund).noquote()
            << QStringLiteral("Secret Service: kein Standard-Schlüsselbund für %1").arg(service);
        return std::unexpected(SchluesselbundFehler::nichtErreichbar);
    }
    if (secret_collection_get_locked(sammlung.get()))
        return std::unexpected(SchluesselbundFehler::gesperrt);

    const QByteArray name = service.toUtf8();
    const QByteArray etikett = QStringLiteral("Velodikt: %1").arg(service).toUtf8();
    // The temporary table and value live until this blocking call has returned. Nothing needs
    // replacing, as the search found no item.
    GRef<SecretItem> neu(secret_item_create_sync(sammlung.get(), schema(), attribute(name).get(), etikett.constData(),
        wert(daten).get(), SECRET_ITEM_CREATE_NONE, nullptr, &f));
    if (!neu)
        return std::unexpected(fehlerStatus("Anlegen", service, Fehler(f).get()));
    return {};
}
