#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QString>

// Proportional set size in MiB: the memory a process really holds (shared pages counted by
// their share). This process without a pid.
inline double pssMiB(qint64 pid = 0)
{
    QFile f(pid ? QStringLiteral("/proc/%1/smaps_rollup").arg(pid) : QStringLiteral("/proc/self/smaps_rollup"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const auto treffer
        = QRegularExpression(QStringLiteral("Pss:\\s+(\\d+) kB")).match(QString::fromLatin1(f.readAll()));
    return treffer.hasMatch() ? treffer.captured(1).toDouble() / 1024 : 0;
}
