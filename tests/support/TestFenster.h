#pragma once

// The test window (tests/support/testfenster.cpp) in its own process, as the application
// the user types in. Tests that use it define TESTFENSTER as the program's path.
#include <QProcess>
#include <QTest>
#include <functional>

// The other application: reads what its window reports.
class Fenster {
public:
    // Without `barrierefrei` the window is not on the accessibility bus, as some
    // applications are not.
    explicit Fenster(const QString& klasse, const QString& feld = QStringLiteral("zeile"), bool barrierefrei = true)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (barrierefrei)
            env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        else
            env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        m_prozess.setProcessEnvironment(env);
        m_prozess.start(QStringLiteral(TESTFENSTER), {klasse, feld});
        m_prozess.waitForStarted();
    }
    // Sends a command and waits until the window has carried it out.
    bool befehl(const QString& text)
    {
        m_prozess.write((text + QLatin1Char('\n')).toUtf8());
        return QTest::qWaitFor([&] { return hat(QStringLiteral("ok: ") + text); }, 20000);
    }
    ~Fenster()
    {
        m_prozess.kill();
        m_prozess.waitForFinished();
    }
    pid_t pid() const { return pid_t(m_prozess.processId()); }
    // A Wayland window sets the clipboard only after the user typed in it, and a key sent is
    // not yet a key the window has: `tippen` types an x; true once the window got it.
    bool getippt(const std::function<bool()>& tippen)
    {
        const qsizetype vorher = alles().count(QStringLiteral("taste:  X"));
        return tippen() && QTest::qWaitFor([&] { return alles().count(QStringLiteral("taste:  X")) > vorher; }, 10000);
    }
    bool hat(const QString& zeile)
    {
        m_zeilen += QString::fromUtf8(m_prozess.readAllStandardOutput());
        return m_zeilen.split(QLatin1Char('\n')).contains(zeile);
    }
    // Everything the window has reported so far.
    QString alles()
    {
        m_zeilen += QString::fromUtf8(m_prozess.readAllStandardOutput());
        return m_zeilen;
    }

private:
    QProcess m_prozess;
    QString m_zeilen;
};
