#include "WortlistenSync.h"

#include <QSet>
#include <QStringList>

QString WortlistenSync::vereinigen(const QString& a, const QString& b)
{
    QSet<QString> gesehen;
    QStringList behalten;
    const QString beide = a + QLatin1Char(',') + b;
    for (const QString& stueck : beide.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString eintrag = stueck.trimmed();
        if (eintrag.isEmpty() || gesehen.contains(eintrag.toLower()))
            continue;
        gesehen.insert(eintrag.toLower());
        behalten << eintrag;
    }
    return behalten.join(QStringLiteral(", "));
}
