#include "LogDatei.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <mutex>

namespace {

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
    if (basis.isEmpty() || QDir::isRelativePath(basis))
        basis = QDir::homePath() + QStringLiteral("/.local/state");
    return basis + QStringLiteral("/velodikt/velodikt.log");
}

void LogDatei::einrichten(const QString& pfad)
{
    constexpr qint64 hoechstens = 1024 * 1024;
    QDir().mkpath(QFileInfo(pfad).absolutePath());
    if (QFileInfo(pfad).size() > hoechstens) {
        QFile::remove(pfad + QStringLiteral(".1"));
        QFile::rename(pfad, pfad + QStringLiteral(".1"));
    }
    static QFile logDatei(pfad);
    if (logDatei.open(QIODevice::Append | QIODevice::Text))
        datei = &logDatei;
    qInstallMessageHandler(schreiben);
}
