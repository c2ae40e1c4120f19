#pragma once

#include "modes/EigenerModus.h"

#include <QDialog>
#include <QLabel>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The sheet that edits one custom mode: name, a template to start from, the instruction.
class EigenerModusEditor final : public QDialog {
    Q_OBJECT
public:
    EigenerModusEditor(EigenerModus modus, bool istNeu, QWidget* parent = nullptr);

    // The working copy with name and instruction trimmed, as "Sichern" hands it on.
    EigenerModus ergebnis() const;
    QLineEdit* name() const { return m_name; }
    QPlainTextEdit* anweisung() const { return m_anweisung; }
    QPushButton* sichernKnopf() const { return m_sichern; }
    QString hinweis() const { return m_hinweis->isHidden() ? QString() : m_hinweis->text(); }
    // Copies a template's name, symbol and instruction; the id stays.
    void vorlageEinsetzen(const EigenerModus& vorlage);

private:
    void pruefen();

    EigenerModus m_modus;
    QLineEdit* m_name;
    QPlainTextEdit* m_anweisung;
    QLabel* m_hinweis;
    QPushButton* m_sichern;
};
