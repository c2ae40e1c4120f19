#pragma once

#include <QObject>
#include <QStringList>
#include <optional>

class AppSettings;
class EinstellungsSpeicher;
class HinweisAnzeige;

// The pending suggestions as a list: no word twice (without case), none rejected, none in
// the word list, the newest ten.
namespace WortVorschlagListe {
inline constexpr qsizetype meiste = 10;
QStringList hinzufuegen(const QStringList& neu, const QStringList& zu, const QStringList& verworfen,
    const std::optional<QString>& wortliste);
} // namespace WortVorschlagListe

// The suggestions as stored in the settings.
namespace WortVorschlagSpeicher {
inline constexpr qsizetype meisteVerworfen = 50;
// The words that were really added, in the order of the list.
QStringList anbieten(EinstellungsSpeicher& speicher, const QStringList& neu, const QString& wortliste);
void entfernen(EinstellungsSpeicher& speicher, const QString& wort);
// Removed, and never suggested again while among the last fifty rejected.
void verwerfen(EinstellungsSpeicher& speicher, const QString& wort);
QStringList gespeichert(const EinstellungsSpeicher& speicher);
} // namespace WortVorschlagSpeicher

// The words learned from corrections, waiting for the user: offered once in the overlay,
// listed in the overview, taken into the word list with one click. Main thread only.
class WortVorschlaege final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList liste READ liste NOTIFY listeChanged)
public:
    WortVorschlaege(
        EinstellungsSpeicher& speicher, AppSettings& settings, HinweisAnzeige& hinweise, QObject* parent = nullptr);

    QStringList liste() const { return m_liste; }

    // New proposals of the correction watcher; the first new one is offered in the overlay.
    void anbieten(const QStringList& vorschlaege);
    void uebernehmen(const QString& wort);
    void verwerfen(const QString& wort);

Q_SIGNALS:
    void listeChanged();

private:
    void neuLaden();

    EinstellungsSpeicher& m_speicher;
    AppSettings& m_settings;
    HinweisAnzeige& m_hinweise;
    QStringList m_liste;
};
