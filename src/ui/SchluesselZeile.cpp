/*
 * Lets the user enter a key and hands it to the keyring, then shows the outcome below the field.
 * The button and the return key both lead to sichern, a coroutine that waits for the write and may
 * outlast the widget. Its result goes through setHinterlegt to the status line and out by signal.
 * The keyring is held by reference and has to outlive the row and any write still running.
 */
#include "SchluesselZeile.h"

#include "Beschriftungen.h"
#include "Symbole.h"
#include "core/Schluesselbund.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SchluesselZeile::SchluesselZeile(Texte texte, QString service, const Schluesselbund& schluesselbund, QWidget* parent)
    : QWidget(parent)
    , m_texte(std::move(texte))
    , m_service(std::move(service))
    , m_schluesselbund(schluesselbund)
    , m_feld(new QLineEdit)
    , m_zeigen(new QPushButton)
    , m_speichern(new QPushButton(QStringLiteral("Speichern")))
    , m_symbol(new QLabel)
    , m_status(new QLabel)
{
    auto* spalte = new QVBoxLayout(this);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->setSpacing(4);
    auto* zeile = new QHBoxLayout;
    zeile->addWidget(m_feld, 1);
    zeile->addWidget(m_zeigen);
    zeile->addWidget(m_speichern);
    spalte->addLayout(zeile);
    auto* statusZeile = new QHBoxLayout;
    statusZeile->setSpacing(6);
    statusZeile->addWidget(m_symbol);
    statusZeile->addWidget(m_status, 1);
    spalte->addLayout(statusZeile);
    m_status->setTextFormat(Qt::PlainText);

    // Applies the masked state to field, label and button at once, so that they start in agreement
    // with m_klar.
    sichtbarkeitSetzen(false);
    connect(m_zeigen, &QPushButton::clicked, this, [this] { sichtbarkeitSetzen(!m_klar); });
    connect(m_speichern, &QPushButton::clicked, this, [this] { sichern(this, m_schluesselbund); });
    connect(m_feld, &QLineEdit::returnPressed, this, [this] { sichern(this, m_schluesselbund); });
    setHinterlegt(false);
}

void SchluesselZeile::sichtbarkeitSetzen(bool klar)
{
    m_klar = klar;
    m_feld->setEchoMode(klar ? QLineEdit::Normal : QLineEdit::Password);
    const QString name = klar ? m_texte.klar : m_texte.maskiert;
    m_feld->setPlaceholderText(name);
    m_feld->setAccessibleName(name);
    m_zeigen->setText(klar ? QStringLiteral("Verbergen") : QStringLiteral("Zeigen"));
}

// Changes the display alone; the keyring is not asked. A missing key is shown as a warning or as
// plain information, depending on fehltWarnt.
void SchluesselZeile::setHinterlegt(bool hinterlegt)
{
    m_status->setText(hinterlegt ? m_texte.hinterlegt : m_texte.fehlt);
    QColor farbe = hinterlegt ? Beschriftungen::okfarbe
        : m_texte.fehltWarnt  ? Beschriftungen::warnfarbe
                              : Beschriftungen::nebenfarbe(this);
    const QString symbol = hinterlegt ? QStringLiteral("emblem-ok")
        : m_texte.fehltWarnt          ? QStringLiteral("dialog-warning")
                                      : QStringLiteral("dialog-information");
    m_symbol->setPixmap(Symbole::bild(symbol, farbe, 14, devicePixelRatioF()));
    // Works on a copy of the label's own palette so that just the text colour changes, to match
    // the symbol.
    QPalette p = m_status->palette();
    p.setColor(QPalette::WindowText, farbe);
    m_status->setPalette(p);
}

QString SchluesselZeile::statusText() const
{
    return m_status->text();
}

// Static with a QPointer, because a member coroutine would go on using a dangling this if the row
// were destroyed during the write.
QCoro::Task<> SchluesselZeile::sichern(QPointer<SchluesselZeile> zeile, const Schluesselbund& schluesselbund)
{
    // The disabled button doubles as the mark of a running write. The test is needed because
    // return in the field gets here without passing the button.
    if (!zeile || zeile->m_feld->text().isEmpty() || !zeile->m_speichern->isEnabled())
        co_return;
    // Key and service are copied into the coroutine, so the write does not depend on the row's
    // members.
    const QString schluessel = zeile->m_feld->text().trimmed();
    const QString service = zeile->m_service;
    zeile->m_speichern->setEnabled(false);
    // The keyring is another program: it is asked away from this thread.
    const bool hinterlegt = co_await schluesselbund.schreiben(schluessel, service);
    // The row may have been deleted while the write was waiting; nothing of it may be touched
    // before this test.
    if (!zeile)
        co_return;
    zeile->m_speichern->setEnabled(true);
    zeile->m_feld->clear();
    zeile->setHinterlegt(hinterlegt);
    Q_EMIT zeile->gespeichert(hinterlegt);
}
