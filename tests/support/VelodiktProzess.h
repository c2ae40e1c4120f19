#pragma once

// The velodikt program as a user starts it, in a session of its own: private settings,
// state, data and runtime folders, and the given settings file. Tests and benchmarks that
// use it define VELODIKT_BINARY as the program's path; VELODIKT_PROGRAMM in the environment
// names another one (the installed program, when the package is checked).
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <sys/prctl.h>

class VelodiktProzess {
public:
    explicit VelodiktProzess(const QByteArray& einstellungen)
    {
        QDir(m_home.path()).mkpath(QStringLiteral("config/velodikt"));
        QFile f(m_home.filePath(QStringLiteral("config/velodikt/defaults.json")));
        if (f.open(QIODevice::WriteOnly))
            f.write(einstellungen);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), m_home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        m_prozess.setProcessEnvironment(env);
        // A test that dies must not leave Velodikt running with its shortcuts grabbed.
        m_prozess.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    }
    ~VelodiktProzess()
    {
        m_prozess.terminate();
        m_prozess.waitForFinished(5000);
    }

    void starten(const QStringList& argumente = {}) { m_prozess.start(programm(), argumente); }
    static QString programm()
    {
        const QString anderes = qEnvironmentVariable("VELODIKT_PROGRAMM");
        return anderes.isEmpty() ? QStringLiteral(VELODIKT_BINARY) : anderes;
    }
    // A path in this session's home folder ("config/velodikt/defaults.json").
    QString datei(const QString& relativ) const { return m_home.filePath(relativ); }
    // Before starten(): one more variable of the session.
    void umgebung(const QString& name, const QString& wert)
    {
        QProcessEnvironment env = m_prozess.processEnvironment();
        env.insert(name, wert);
        m_prozess.setProcessEnvironment(env);
    }

    // Waits until the log holds `text` `anzahl` times; false after `ms`. Keeps this
    // process's events flowing meanwhile (it may own the clipboard Velodikt reads).
    bool warten(const QString& text, qsizetype anzahl = 1, int ms = 30000)
    {
        QElapsedTimer uhr;
        uhr.start();
        while (log().count(text) < anzahl) {
            if (uhr.elapsed() > ms)
                return false;
            m_prozess.waitForReadyRead(5);
            QCoreApplication::processEvents();
        }
        return true;
    }
    const QString& log()
    {
        m_log += QString::fromUtf8(m_prozess.readAllStandardError());
        return m_log;
    }
    // The time stamp of the last log line holding `text`, in ms since the epoch.
    qint64 zeitpunkt(const QString& text)
    {
        const QString& alles = log();
        const qsizetype stelle = alles.lastIndexOf(text);
        const qsizetype zeile = alles.lastIndexOf(QLatin1Char('\n'), stelle) + 1;
        return QDateTime::fromString(alles.mid(zeile, 23), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
            .toMSecsSinceEpoch();
    }
    // `velodikt ptt …` in this Velodikt's session; its exit status (-1: it did not end).
    int ptt(const QStringList& argumente)
    {
        QProcess befehl;
        befehl.setProcessEnvironment(m_prozess.processEnvironment());
        befehl.start(QStringLiteral(VELODIKT_BINARY), QStringList {QStringLiteral("ptt")} + argumente);
        if (!befehl.waitForFinished(10000))
            return -1;
        return befehl.exitStatus() == QProcess::NormalExit ? befehl.exitCode() : -1;
    }
    QProcess& prozess() { return m_prozess; }

private:
    QTemporaryDir m_home;
    QProcess m_prozess;
    QString m_log;
};
