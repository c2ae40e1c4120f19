/*
 * Cuts a text into parts to be spoken one after the other: a first pass finds the sentences that
 * are not blank, a second packs them into `aktuell` and closes it as a part when the next piece
 * would pass the limit.
 */
#include "Vorlesetext.h"

#include "core/Text.h"

#include <QTextBoundaryFinder>

namespace Vorlesetext {

QStringList zerlegen(const QString& text)
{
    QStringList saetze;
    QTextBoundaryFinder grenzen(QTextBoundaryFinder::Sentence, text);
    qsizetype anfang = 0;
    for (qsizetype ende = grenzen.toNextBoundary(); ende != -1; ende = grenzen.toNextBoundary()) {
        const QString satz = text.mid(anfang, ende - anfang);
        if (!satz.trimmed().isEmpty())
            saetze.append(satz);
        anfang = ende;
    }
    if (saetze.isEmpty())
        saetze.append(text);

    QStringList teile;
    QString aktuell;
    // Worked out anew on each call, because closing the first part raises the limit: of sentences
    // with 200 and 100 characters the first stands alone (300 > 250), and the second opens a part
    // of up to 1200.
    const auto grenze = [&] { return teile.isEmpty() ? qsizetype(250) : qsizetype(1200); };
    const auto abschliessen = [&] {
        if (!aktuell.trimmed().isEmpty())
            teile.append(aktuell);
        aktuell.clear();
    };
    for (const QString& satz : std::as_const(saetze)) {
        const qsizetype laenge = Text::zeichenAnzahl(satz);
        if (!aktuell.isEmpty() && Text::zeichenAnzahl(aktuell) + laenge > grenze())
            abschliessen();
        if (laenge <= grenze()) {
            aktuell += satz;
            continue;
        }
        for (QString stueck : satz.split(QLatin1Char(' '))) {
            stueck += QLatin1Char(' ');
            while (Text::zeichenAnzahl(stueck) > grenze()) {
                abschliessen();
                const QString kopf = Text::ersteZeichen(stueck, grenze());
                teile.append(kopf);
                stueck = stueck.mid(kopf.size());
            }
            if (Text::zeichenAnzahl(aktuell) + Text::zeichenAnzahl(stueck) > grenze())
                abschliessen();
            aktuell += stueck;
        }
    }
    abschliessen();
    return teile;
}

} // namespace Vorlesetext
