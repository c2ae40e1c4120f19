/*
 * Installs a Qt message handler that writes each line to standard error and, if it could be
 * opened, to a log file. einrichten sets the path and the handler; rotieren relies on that path
 * and does nothing before it. One mutex guards the path, the file and the pointer to it.
 */
#include "LogDatei.h"

#include "platform/Dateien.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace {

// Null while no log file is open; lines then go to standard error alone. Read and changed only
// under schreibSperre.
QFile* datei = nullptr;
// Lines come from the audio and recognition threads too; one line at a time.
std::mutex schreibSperre;

const char* stufe(QtMsgType typ)
{
    switch (typ) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "error";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

void schreiben(QtMsgType typ, const QMessageLogContext& kontext, const QString& text)
{
    // Built before the lock is taken, so threads wait for each other only while writing.
    const QByteArray zeile = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + ' '
        + (kontext.category ? kontext.category : "default") + ' ' + stufe(typ) + ": " + text.toUtf8() + '\n';
    const std::lock_guard sperre(schreibSperre);
    std::fwrite(zeile.constData(), 1, static_cast<size_t>(zeile.size()), stderr);
    if (datei) {
        datei->write(zeile);
        datei->flush();
    }
}

} // namespace

QString LogDatei::standardPfad()
{
    QString basis = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored like an empty one; otherwise the log's place would
    // depend on the working directory.
    if (basis.isEmpty() || QDir::isRelativePath(basis))
        basis = QDir::homePath() + QStringLiteral("/.local/state");
    return basis + QStringLiteral("/velodikt/velodikt.log");
}

namespace {

QString logPfad;

// Appended to, never through a link; created for the user alone.
bool oeffnen(QFile& ziel, const QString& pfad)
{
    const int fd = Dateien::privatAnhaengen(pfad);
    if (fd < 0)
        return false;
    // AutoCloseHandle passes the descriptor to ziel only if open() succeeds; on failure it has to
    // be closed here.
    if (!ziel.open(fd, QIODevice::Append | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

QFile& logDatei()
{
    static QFile d;
    return d;
}

} // namespace

void LogDatei::einrichten(const QString& pfad)
{
    Dateien::privaterOrdner(QFileInfo(pfad).absolutePath());
    {
        const std::lock_guard sperre(schreibSperre);
        logPfad = pfad;
        logDatei().close();
        datei = oeffnen(logDatei(), pfad) ? &logDatei() : nullptr;
    }
    qInstallMessageHandler(schreiben);
}

void LogDatei::rotieren()
{
    constexpr qint64 hoechstens = 1024 * 1024;
    const std::lock_guard sperre(schreibSperre);
    if (logPfad.isEmpty() || QFileInfo(logPfad).size() <= hoechstens)
        return;
    const QString alt = logPfad + QStringLiteral(".1");
    // QFile::rename doesn't overwrite, so the previous .1 has to go first. A log of exactly 1 MiB
    // still stays.
    QFile::remove(alt);
    QFile::rename(logPfad, alt);
    logDatei().close();
    datei = oeffnen(logDatei(), logPfad) ? &logDatei() : nullptr;
}
