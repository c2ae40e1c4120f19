/*
 * Hooks into Qt's process-wide message handler for the lifetime of an object and stores each
 * message as one formatted line before handing it to the handler that was installed before. Qt
 * takes a plain function, so the static handler reaches the object through s_aktiv, which has room
 * for one instance at a time.
 */
#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects the log lines written while it exists as "<category> <level>: <text>", level
// being info, warning or critical, and passes them on.
class LogMitschnitt {
public:
    LogMitschnitt()
    {
        // Set before the handler is installed, since the handler drops messages while s_aktiv is
        // null.
        s_aktiv = this;
        m_vorher = qInstallMessageHandler(&LogMitschnitt::handler);
    }
    ~LogMitschnitt()
    {
        // The reverse order of the constructor: messages go to the old handler again before the
        // pointer is cleared.
        qInstallMessageHandler(m_vorher);
        s_aktiv = nullptr;
    }
    LogMitschnitt(const LogMitschnitt&) = delete;
    LogMitschnitt& operator=(const LogMitschnitt&) = delete;

    const QStringList& zeilen() const { return m_zeilen; }
    // The lines of one category ("velodikt.vorlesen"), without the category.
    QStringList von(const QString& kategorie) const
    {
        // The space after the category keeps "velodikt.vor" from matching "velodikt.vorlesen info:
        // x"; asking for "velodikt.vorlesen" gives "info: x".
        QStringList z;
        for (const QString& zeile : m_zeilen)
            if (zeile.startsWith(kategorie + QLatin1Char(' ')))
                z << zeile.mid(kategorie.size() + 1);
        return z;
    }

private:
    static void handler(QtMsgType typ, const QMessageLogContext& kontext, const QString& text)
    {
        if (LogMitschnitt* m = s_aktiv) {
            const char* stufe = typ == QtInfoMsg ? "info"
                : typ == QtWarningMsg            ? "warning"
                : typ == QtCriticalMsg           ? "critical"
                                                 : "debug";
            m->m_zeilen << QString::fromLatin1(kontext.category ? kontext.category : "default") + QLatin1Char(' ')
                    + QLatin1String(stufe) + QStringLiteral(": ") + text;
            if (m->m_vorher)
                m->m_vorher(typ, kontext, text);
        }
    }

    static inline LogMitschnitt* s_aktiv = nullptr;
    QtMessageHandler m_vorher = nullptr;
    QStringList m_zeilen;
};
