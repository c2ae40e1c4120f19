#include "LokalTranscriber.h"

#include <QCoroSignal>
#include <QObject>
#include <QPointer>
#include <atomic>

namespace {

// Receives the one outcome of a recognition task on the main thread.
class Ausgang : public QObject {
    Q_OBJECT
public:
    std::expected<QString, Fehler> ergebnis = QString();
    bool abgebrochen = false;

Q_SIGNALS:
    void fertig();
};

} // namespace

QString LokalTranscriber::Err::errorDescription() const
{
    switch (art) {
    case Art::unavailable:
        return QStringLiteral("Kein Sprachmodell für diese Sprache auf diesem Computer – bitte eines in den Ordner ")
            + modellOrdner + QStringLiteral(" legen oder eine andere Engine wählen.");
    }
    Q_UNREACHABLE();
}

LokalTranscriber::LokalTranscriber(Spracherkennung& erkennung, QString language)
    : m_erkennung(erkennung)
    , m_language(std::move(language))
{ }

QString LokalTranscriber::locale(const QString& language)
{
    if (language == QStringLiteral("de"))
        return QStringLiteral("de-DE");
    if (language == QStringLiteral("en"))
        return QStringLiteral("en-US");
    return language;
}

const QStringList& LokalTranscriber::kontextPhrasen()
{
    static const QStringList phrasen {QStringLiteral("OKNOPLAST"), QStringLiteral("Pirnar"), QStringLiteral("VELUX"),
        QStringLiteral("Halmer"), QStringLiteral("Innenausbau Wendrath"), QStringLiteral("Ostkamp"),
        QStringLiteral("Lindhoven"), QStringLiteral("Brakelsiel"), QStringLiteral("Hausverwaltung"),
        QStringLiteral("Bauvorhaben"), QStringLiteral("Gewerk"), QStringLiteral("Aufmaß"), QStringLiteral("Trockenbau"),
        QStringLiteral("Zarge"), QStringLiteral("Türblatt"), QStringLiteral("Laibung"), QStringLiteral("Anschlag"),
        QStringLiteral("Multifunktionsband"), QStringLiteral("Rollladenkasten")};
    return phrasen;
}

QCoro::Task<std::expected<QString, Fehler>> LokalTranscriber::transcribe(QString wavPfad)
{
    // Lives until the outcome is in; it finishes its own work when destroyed.
    const std::unique_ptr<DateiErkenner> erkenner = m_erkennung.dateiErkenner(locale(m_language));
    if (!erkenner || !erkenner->verfuegbar())
        co_return std::unexpected(Fehler(Err {Err::Art::unavailable, m_erkennung.modellOrdner(locale(m_language))}));

    Ausgang ausgang;
    QPointer<Ausgang> ziel(&ausgang);
    // The recogniser may answer more than once and from any thread; only the first
    // final result or error counts.
    auto erledigt = std::make_shared<std::atomic<bool>>(false);
    const auto abschliessen = [ziel, erledigt](std::expected<QString, Fehler> ergebnis) {
        if (erledigt->exchange(true))
            return;
        QMetaObject::invokeMethod(
            ziel.data(),
            [ziel, ergebnis = std::move(ergebnis)] {
                if (!ziel)
                    return;
                ziel->ergebnis = ergebnis;
                Q_EMIT ziel->fertig();
            },
            Qt::QueuedConnection);
    };
    if (m_fortschritt)
        erkenner->setFortschritt(m_fortschritt);
    erkenner->erkennen(wavPfad, kontextPhrasen(),
        [abschliessen](std::optional<ErkennungsErgebnis> ergebnis, std::optional<Fehler> fehler) {
            if (fehler)
                abschliessen(std::unexpected(*fehler));
            else if (ergebnis && ergebnis->endgueltig)
                abschliessen(ergebnis->text);
        });
    m_erkenner = erkenner.get();
    m_ausgang = &ausgang;
    co_await qCoro(&ausgang, &Ausgang::fertig);
    // Not touched when given up: this may be gone by now.
    if (!ausgang.abgebrochen) {
        m_erkenner = nullptr;
        m_ausgang = nullptr;
    }
    co_return ausgang.ergebnis;
}

void LokalTranscriber::abbrechen()
{
    DateiErkenner* erkenner = std::exchange(m_erkenner, nullptr);
    auto* ausgang = static_cast<Ausgang*>(std::exchange(m_ausgang, nullptr));
    if (!erkenner || !ausgang)
        return;
    erkenner->abbrechen();
    // The outcome the thread may have posted comes too late: the waiting step ends now, and
    // whoever waits for it may end this transcriber on its way.
    ausgang->abgebrochen = true;
    ausgang->ergebnis = std::unexpected(Fehler(QStringLiteral("Die Erkennung wurde abgebrochen.")));
    Q_EMIT ausgang->fertig();
}

#include "LokalTranscriber.moc"
