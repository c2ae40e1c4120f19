/*
 * Edits a working copy of a mode: a change in either field goes into m_modus at once and is
 * checked by pruefen(), which shows the mode's objection and disables "Sichern" while there is
 * one. Accepting the dialog stores nothing by itself; the result is read through ergebnis().
 */
#include "EigenerModusEditor.h"

#include "Beschriftungen.h"
#include "modes/EigeneModi.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using Beschriftungen::nebentext;
using Beschriftungen::warnzeile;

// The member widgets start without a parent; adding them to the column and its rows makes them
// children of the dialog.
EigenerModusEditor::EigenerModusEditor(EigenerModus modus, bool istNeu, QWidget* parent)
    : QDialog(parent)
    , m_modus(std::move(modus))
    , m_name(new QLineEdit)
    , m_anweisung(new QPlainTextEdit)
    , m_hinweis(warnzeile({}))
    , m_sichern(new QPushButton(QStringLiteral("Sichern")))
{
    const QString titel = istNeu ? QStringLiteral("Neuer eigener Modus") : QStringLiteral("Eigener Modus");
    setWindowTitle(titel);
    setFixedWidth(460);
    auto* spalte = new QVBoxLayout(this);
    spalte->setSpacing(12);
    spalte->setContentsMargins(20, 20, 20, 20);
    auto* kopf = new QLabel(titel);
    QFont fett = kopf->font();
    fett.setBold(true);
    kopf->setFont(fett);
    spalte->addWidget(kopf);

    auto* zeile = new QHBoxLayout;
    m_name->setPlaceholderText(QStringLiteral("Name (höchstens 10 Zeichen)"));
    m_name->setAccessibleName(QStringLiteral("Name (höchstens 10 Zeichen)"));
    m_name->setText(m_modus.name);
    zeile->addWidget(m_name, 1);
    auto* vorlagen = new QPushButton(QStringLiteral("Vorlage einsetzen"));
    auto* menue = new QMenu(vorlagen);
    for (const EigeneModi::Vorlage& v : EigeneModi::vorlagen()) {
        // The menu action outlives this loop, so it captures its own copy of the template.
        const EigenerModus vorlage = v.modus;
        menue->addAction(v.titel, this, [this, vorlage] { vorlageEinsetzen(vorlage); });
    }
    vorlagen->setMenu(menue);
    zeile->addWidget(vorlagen);
    spalte->addLayout(zeile);

    const QString frage = QStringLiteral("Anweisung – was soll aus dem Diktat werden?");
    spalte->addWidget(nebentext(frage, this));
    m_anweisung->setPlainText(m_modus.anweisung);
    m_anweisung->setMinimumHeight(120);
    m_anweisung->setAccessibleName(frage);
    // Tab moves on to the next control instead of typing a tab into the instruction.
    m_anweisung->setTabChangesFocus(true);
    spalte->addWidget(m_anweisung);
    spalte->addWidget(m_hinweis);

    auto* knoepfe = new QHBoxLayout;
    knoepfe->addStretch();
    auto* abbrechen = new QPushButton(QStringLiteral("Abbrechen"));
    knoepfe->addWidget(abbrechen);
    knoepfe->addWidget(m_sichern);
    m_sichern->setDefault(true);
    spalte->addLayout(knoepfe);
    connect(abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_sichern, &QPushButton::clicked, this, &QDialog::accept);
    // Connected after the fields were filled, so the first texts do not pass through these
    // handlers; the pruefen() at the end sets the initial state.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_modus.name = text;
        pruefen();
    });
    connect(m_anweisung, &QPlainTextEdit::textChanged, this, [this] {
        m_modus.anweisung = m_anweisung->toPlainText();
        pruefen();
    });
    pruefen();
}

void EigenerModusEditor::vorlageEinsetzen(const EigenerModus& vorlage)
{
    // The assignment copies the whole template including its id, so the id being edited is kept
    // aside and put back. Without this the result would no longer belong to the same mode.
    const QUuid id = m_modus.id;
    m_modus = vorlage;
    m_modus.id = id;
    // Filling the fields fires their handlers, which check m_modus at once; it already holds the
    // whole template by then. The last pruefen() also covers a template that leaves both texts as
    // they were.
    m_name->setText(m_modus.name);
    m_anweisung->setPlainText(m_modus.anweisung);
    pruefen();
}

void EigenerModusEditor::pruefen()
{
    const std::optional<QString> hinweis = m_modus.sichernHinweis();
    m_hinweis->setText(hinweis.value_or(QString()));
    m_hinweis->setVisible(hinweis.has_value());
    m_sichern->setEnabled(!hinweis);
}

EigenerModus EigenerModusEditor::ergebnis() const
{
    // Only the copy is trimmed. Trimming m_modus and the fields while typing would swallow the
    // space before the next word.
    EigenerModus fertig = m_modus;
    fertig.name = fertig.name.trimmed();
    fertig.anweisung = fertig.anweisung.trimmed();
    return fertig;
}
