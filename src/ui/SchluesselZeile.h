#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class Schluesselbund;

// One API key row: the field (masked or plain), "Zeigen"/"Verbergen", "Speichern", and the
// status line below.
class SchluesselZeile final : public QWidget {
    Q_OBJECT
public:
    struct Texte {
        QString klar; // the field's label when shown in clear
        QString maskiert; // … and when masked
        QString hinterlegt; // status with a key
        QString fehlt; // status without one
        bool fehltWarnt = false; // orange warning (else the secondary info style)
    };

    SchluesselZeile(Texte texte, QString service, const Schluesselbund& schluesselbund, QWidget* parent = nullptr);

    QLineEdit* feld() const { return m_feld; }
    QPushButton* zeigen() const { return m_zeigen; }
    QPushButton* speichern() const { return m_speichern; }
    QString statusText() const;
    void setHinterlegt(bool hinterlegt);

Q_SIGNALS:
    // The key was stored (or not): what the flag is now.
    void gespeichert(bool hinterlegt);

private:
    static QCoro::Task<> sichern(QPointer<SchluesselZeile> zeile, const Schluesselbund& schluesselbund);
    void sichtbarkeitSetzen(bool klar);

    Texte m_texte;
    QString m_service;
    const Schluesselbund& m_schluesselbund;
    QLineEdit* m_feld;
    QPushButton* m_zeigen;
    QPushButton* m_speichern;
    QLabel* m_symbol;
    QLabel* m_status;
    bool m_klar = false;
};
