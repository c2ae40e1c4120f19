#pragma once

// Keys on the Wayland compositor of the test session, through the tasteninjektor program
// (one virtual keyboard for the whole test). Tests that use it define TASTENINJEKTOR as
// the program's path.
#include <QProcess>
#include <QTest>
#include <functional>

class Tasteninjektor {
public:
    // `waehrenddessen` runs again and again while the injector starts (GNOME asks the user
    // whether it may type: the test answers there).
    explicit Tasteninjektor(
        const QString& belegung = QStringLiteral("us"), const std::function<void()>& waehrenddessen = {})
    {
        m_prozess.start(QStringLiteral(TASTENINJEKTOR), {belegung});
        m_bereit = m_prozess.waitForStarted()
            && QTest::qWaitFor(
                [&] {
                    if (waehrenddessen)
                        waehrenddessen();
                    return hat(QStringLiteral("bereit"));
                },
                10000);
    }
    ~Tasteninjektor()
    {
        m_prozess.closeWriteChannel();
        if (!m_prozess.waitForFinished(3000))
            m_prozess.kill();
    }
    bool bereit() const { return m_bereit; }
    // "druck Control_R", "los Control_R", "tippe q": true once the compositor handled it.
    bool befehl(const QString& text)
    {
        const QString erwartet = QStringLiteral("ok: ") + text + QLatin1Char('\n');
        const qsizetype vorher = alles().count(erwartet);
        m_prozess.write((text + QLatin1Char('\n')).toUtf8());
        return QTest::qWaitFor([&] { return alles().count(erwartet) > vorher; }, 10000);
    }
    bool tippen(const QString& keysym) { return befehl(QStringLiteral("tippe ") + keysym); }

private:
    const QString& alles()
    {
        m_zeilen += QString::fromUtf8(m_prozess.readAllStandardOutput());
        return m_zeilen;
    }
    bool hat(const QString& zeile) { return alles().contains(zeile + QLatin1Char('\n')); }

    QProcess m_prozess;
    QString m_zeilen;
    bool m_bereit = false;
};
