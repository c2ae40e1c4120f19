#pragma once

#include <QObject>
#include <QString>

class AppSettings;
class EinstellungsSpeicher;
class QCheckBox;
class QLabel;
class QLineEdit;
class QWidget;

// The address of the transcription service: the field with "Zurücksetzen" for a row of a
// form, and below it a line when the text is no address, the line saying which key the
// address gets, whether a server of the user's own gets Ogg Opus, and what it is for.
class AdressFeld final : public QObject {
    Q_OBJECT
public:
    AdressFeld(AppSettings& settings, EinstellungsSpeicher& speicher, QObject* parent = nullptr);

    QWidget* zeile() const { return m_zeile; }
    QWidget* hinweise() const { return m_hinweise; }
    // The stored address (unless the user is editing it) and which key it gets.
    void anzeigen();

    // Which key that address gets, in the user's words; empty for no address.
    static QString schluessel(const QString& adresse, bool hatOpenAIKey);

private:
    void uebernehmen();

    AppSettings& m_settings;
    EinstellungsSpeicher& m_speicher;
    QWidget* m_zeile;
    QWidget* m_hinweise;
    QLineEdit* m_feld;
    QLabel* m_fehler;
    QLabel* m_schluessel;
    QCheckBox* m_komprimiert;
};
