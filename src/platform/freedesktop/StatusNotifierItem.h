#pragma once

#include "platform/TrayEintrag.h"

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>

class QDBusArgument;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

// One image of the item as panels receive it: ARGB32, bytes in network order.
struct SniBild {
    int breite = 0;
    int hoehe = 0;
    QByteArray argb;

    static SniBild aus(const QImage& bild);
};
QDBusArgument& operator<<(QDBusArgument& argument, const SniBild& bild);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniBild& bild);

struct SniTooltip {
    QString symbolName;
    QList<SniBild> bilder;
    QString titel;
    QString text;
};
QDBusArgument& operator<<(QDBusArgument& argument, const SniTooltip& tooltip);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniTooltip& tooltip);

Q_DECLARE_METATYPE(SniBild)
Q_DECLARE_METATYPE(SniTooltip)

// The tray item for panels that speak StatusNotifierItem (KDE Plasma, GNOME with its
// AppIndicator extension, many others): published on the session bus and registered with
// the panel's watcher whenever one runs, again when the panel restarts. It names a
// symbolic theme icon, so the desktop colours it for its panel, and sends the drawn image
// along for panels that cannot find it. Nothing here waits on another program.
class StatusNotifierItem final : public TrayEintrag {
    Q_OBJECT
public:
    static inline const QString watcherDienst = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString objektPfad = QStringLiteral("/StatusNotifierItem");

    explicit StatusNotifierItem(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    TrayLage lage() const override { return m_lage; }
    QString dienstName() const override { return m_dienstName; }
    void setSymbol(const QString& name, const QList<QImage>& bilder) override;
    void setTooltip(const QString& text) override;

    // What the panels read.
    QString symbolName() const { return m_symbolName; }
    const QList<SniBild>& symbolBilder() const { return m_bilder; }
    QString tooltipText() const { return m_tooltip; }
    // Where the theme icon lies when the program is not installed where the theme looks.
    static QString symbolOrdner();

private Q_SLOTS:
    void hostPruefen();

private:
    void pruefen();
    void anmelden();
    void melden(TrayLage lage);
    QDBusPendingCallWatcher* rufen(const QString& dienst, const QString& pfad, const QString& schnittstelle,
        const QString& methode, const QVariantList& argumente);

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_dienstWaechter = nullptr;
    QString m_dienstName;
    bool m_nameGehoert = false;
    TrayLage m_lage = TrayLage::ohneLeiste;
    int m_anmeldung = 0; // invalidates answers to earlier attempts
    QString m_symbolName;
    QList<SniBild> m_bilder;
    QString m_tooltip;
};
