#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// One stored value of the user-defaults database. std::monostate means "nothing stored";
// a value of a type we do not use (a number written by hand, a nested object) reads as
// Fremd, so readers treat it as the wrong type and fall back to their default.
struct DefaultsFremd {
    bool operator==(const DefaultsFremd&) const = default;
};
using DefaultsValue = std::variant<std::monostate, bool, QString, QStringList, QByteArray, DefaultsFremd>;

// The per-user defaults database: a flat, typed key-value store that survives restarts.
//
// Contract:
// - Reading never writes; an absent key reads as std::monostate.
// - setObject() stores the value under the key (std::monostate removes it) and emits
//   changed() before it returns when the stored value really changed. It answers whether
//   the value is stored; a write that failed changes nothing and emits nothing.
// - changed() is emitted on the GUI thread after any change of any key, whether made in
//   this process or by someone editing the store from outside.
// - Values of other keys, including ones this program does not know, are kept.
class DefaultsStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DefaultsStore() override = default;

    virtual DefaultsValue object(const QString& key) const = 0;
    virtual bool setObject(const QString& key, const DefaultsValue& value) = 0;
    bool removeObject(const QString& key) { return setObject(key, std::monostate {}); }

    // Typed reads: the value if it is stored with exactly that type, otherwise nothing.
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QStringList> stringArray(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;

    // The store the whole process shares, as the composition root installed it.
    // Stateless helpers that read "the" defaults database use it.
    static DefaultsStore& standard();
    static void setStandard(DefaultsStore* store);

Q_SIGNALS:
    void changed();
};
