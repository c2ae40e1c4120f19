#pragma once

#include "EigenerModusEditor.h"
#include "modes/AppModusZuordnung.h"
#include "modes/EigenerModus.h"
#include "platform/Anwendungen.h"
#include "platform/Tastenbeschriftung.h"

#include <QCoroTask>
#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <optional>

class EinstellungsSpeicher;
class AppSymbol;
class Desktop;
class EigeneModiSpeicher;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The "Modi je App" tab: which mode the rewrite key uses in which application, and the
// user's own modes. Every change is stored at once.
class ModiEinstellungen final : public QWidget {
    Q_OBJECT
public:
    ModiEinstellungen(Desktop& desktop, EinstellungsSpeicher& speicher, EigeneModiSpeicher& eigeneModi,
        Tastenbeschriftung tasten, QWidget* parent = nullptr);

    const QList<AppModusZuordnung>& zuordnungen() const { return m_zuordnungen; }
    const QList<EigenerModus>& eigene() const { return m_eigene; }
    std::optional<QString> fehler() const { return m_fehler; }
    // Whether the stored custom modes have arrived from the keyring.
    bool geladen() const { return m_geladen; }

    // The applications with windows now that have no assignment, by name.
    QList<AnwendungsEintrag> laufendeApps() const;
    void hinzufuegen(const QString& appId, const QString& name);
    // Stores the assignment with that id with a new mode text.
    void modusSetzen(const QUuid& zuordnung, const QString& modus);
    void entfernen(const QUuid& zuordnung);
    QCoro::Task<> sichern(EigenerModus modus);
    QCoro::Task<> loeschen(EigenerModus modus);
    // The "Andere App wählen…" dialog, for the installed applications.
    void appWaehlen();
    // Opens the editor sheet.
    void bearbeiten(const EigenerModus& modus, bool istNeu);

    // The mode picker's entries: label and mode text, in order ("" for the divider).
    static QList<std::pair<QString, QString>> modusEintraege(const QList<EigenerModus>& eigene);
    // What the picker shows for an assignment's mode text: the same, or "plus" when its
    // custom mode is gone.
    static QString angezeigterModus(const QString& modus, const QList<EigenerModus>& eigene);

Q_SIGNALS:
    // The tab shows a change (any change, and the stored modes once they arrived).
    void neuGezeigt();

private:
    static QCoro::Task<> eigeneLaden(QPointer<ModiEinstellungen> tab);
    void aufbauen();
    // The modes per application, and the user's own modes.
    void jeAppBauen(QVBoxLayout* spalte);
    void eigeneBauen(QVBoxLayout* spalte);
    // Brings the built tab up to date in place; rows come and go with their entries.
    void zeigen();
    QWidget* appZeile(const AppModusZuordnung& z);
    QWidget* eigeneZeile(const EigenerModus& m);
    void zuordnungenSpeichern();

    Desktop& m_desktop;
    EinstellungsSpeicher& m_speicher;
    EigeneModiSpeicher& m_eigeneModi;
    const Tastenbeschriftung m_tasten;
    QList<AppModusZuordnung> m_zuordnungen;
    QList<EigenerModus> m_eigene;
    std::optional<QString> m_fehler;
    bool m_geladen = false;

    QLabel* m_keineApp = nullptr;
    QVBoxLayout* m_appSpalte = nullptr;
    QHash<QUuid, QWidget*> m_appZeilen;
    QVBoxLayout* m_eigeneSpalte = nullptr;
    QHash<QUuid, QWidget*> m_eigeneZeilen;
    QWidget* m_grenze = nullptr;
    QPushButton* m_neu = nullptr;
    QWidget* m_fehlerZeile = nullptr;
    QPushButton* m_nochmalLesen = nullptr;
    QLabel* m_fehlerText = nullptr;
};
