#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

// One stored setting. std::monostate means "nothing stored";
// a value of a type we do not use (a number written by hand, a nested object) reads as
// Fremd, so readers treat it as the wrong type and fall back to their default.
struct FremderWert {
    bool operator==(const FremderWert&) const = default;
};
using EinstellungsWert = std::variant<std::monostate, bool, QString, QStringList, QByteArray, FremderWert>;

// The user's settings: a flat, typed key-value store that survives restarts.
//
// Contract:
// - Reading never writes; an absent key reads as std::monostate.
// - setzen() stores the value under the key (std::monostate removes it) and emits
//   changed() before it returns when the stored value really changed. It answers whether
//   the value is stored; a write that failed changes nothing and emits nothing.
// - changed() is emitted on the GUI thread after any change of any key, whether made in
//   this process or by someone editing the store from outside.
// - Values of other keys, including ones this program does not know, are kept.
class EinstellungsSpeicher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~EinstellungsSpeicher() override = default;

    virtual EinstellungsWert wert(const QString& key) const = 0;
    virtual bool setzen(const QString& key, const EinstellungsWert& value) = 0;
    bool entfernen(const QString& key) { return setzen(key, std::monostate {}); }

    // Typed reads: the value if it is stored with exactly that type, otherwise nothing.
    std::optional<bool> alsBool(const QString& key) const;
    std::optional<QString> alsText(const QString& key) const;
    std::optional<QStringList> alsListe(const QString& key) const;
    std::optional<QByteArray> alsBytes(const QString& key) const;

Q_SIGNALS:
    void changed();
};
