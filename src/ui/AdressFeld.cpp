/*
 * Edits the address of the transcription service and tells, while the user types, whether that
 * address gets the OpenAI key. Typing changes only the note; the address is checked and stored
 * when editing finishes, and an empty one, like the reset button, removes the stored entry.
 * anzeigen() brings the widgets back in line with the settings.
 */
#include "AdressFeld.h"

#include "Beschriftungen.h"
#include "core/AppSettings.h"
#include "core/Http.h"
#include "platform/EinstellungsSpeicher.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const QString standardAdresse = QStringLiteral("https://api.openai.com");
} // namespace

// Both containers are made without a parent: whoever puts zeile() and hinweise() into a layout
// takes them over, while this object only keeps the pointers.
AdressFeld::AdressFeld(AppSettings& settings, EinstellungsSpeicher& speicher, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_speicher(speicher)
    , m_zeile(new QWidget)
    , m_hinweise(new QWidget)
    , m_feld(new QLineEdit)
{
    m_feld->setAccessibleName(QStringLiteral("Adresse des Transkriptionsdienstes"));
    m_feld->setPlaceholderText(standardAdresse);
    auto* zuruecksetzen = new QPushButton(QStringLiteral("Zurücksetzen"));
    auto* reihe = new QHBoxLayout(m_zeile);
    reihe->setContentsMargins(0, 0, 0, 0);
    reihe->addWidget(m_feld, 1);
    reihe->addWidget(zuruecksetzen);

    auto* unter = new QVBoxLayout(m_hinweise);
    unter->setContentsMargins(0, 0, 0, 0);
    unter->setSpacing(8); // as the section around it
    m_fehler = Beschriftungen::kleintext({}, m_zeile);
    QPalette p = m_fehler->palette();
    p.setColor(QPalette::WindowText, Beschriftungen::warnfarbe);
    m_fehler->setPalette(p);
    m_fehler->hide();
    unter->addWidget(m_fehler);
    m_schluessel = Beschriftungen::kleintext({}, m_zeile);
    unter->addWidget(m_schluessel);
    // OpenAI's own service always gets Ogg Opus; many servers of one's own take WAV only.
    m_komprimiert = new QCheckBox(QStringLiteral("Komprimiert hochladen (Ogg Opus)"));
    unter->addWidget(m_komprimiert);
    connect(m_komprimiert, &QCheckBox::toggled, this, [this](bool an) {
        if (an != m_settings.komprimiertHochladen())
            m_settings.setKomprimiertHochladen(an);
    });
    unter->addWidget(Beschriftungen::kleintext(
        QStringLiteral("Ein OpenAI-kompatibler Dienst, z. B. ein eigener Whisper-Server im Netz. Ohne OpenAI-Key "
                       "wird an eine andere Adresse ohne Anmeldung gesendet."),
        m_zeile));

    // textEdited comes from typing alone, not from setText(), so anzeigen() has to set this note
    // itself.
    connect(m_feld, &QLineEdit::textEdited, this,
        [this](const QString& text) { m_schluessel->setText(schluessel(text, m_settings.hasOpenAIKey())); });
    connect(m_feld, &QLineEdit::editingFinished, this, &AdressFeld::uebernehmen);
    connect(zuruecksetzen, &QPushButton::clicked, this, [this] {
        m_fehler->hide();
        m_speicher.entfernen(SettingsKey::openaiEndpoint);
        anzeigen();
    });
}

void AdressFeld::anzeigen()
{
    if (!m_feld->hasFocus())
        m_feld->setText(m_settings.openaiEndpoint());
    // From the field rather than the settings, so the note fits an address still being typed.
    m_schluessel->setText(schluessel(m_feld->text(), m_settings.hasOpenAIKey()));
    m_komprimiert->setVisible(m_settings.eigenerTranskriptionsdienst());
    const QSignalBlocker still(m_komprimiert);
    m_komprimiert->setChecked(m_settings.komprimiertHochladen());
}

QString AdressFeld::schluessel(const QString& adresse, bool hatOpenAIKey)
{
    const QString text = adresse.trimmed();
    const QUrl url(text.isEmpty() ? standardAdresse : text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    if (!hatOpenAIKey)
        return QStringLiteral("Kein OpenAI-Key gespeichert – an diese Adresse wird ohne Anmeldung gesendet.");
    if (Http::schluesselErlaubt(url))
        return QStringLiteral("Diese Adresse bekommt den OpenAI-Key.");
    return QStringLiteral("Diese Adresse bekommt keinen Key: unverschlüsselt (http://) und nicht auf diesem Computer "
                          "– gesendet wird ohne Anmeldung.");
}

void AdressFeld::uebernehmen()
{
    const QString text = m_feld->text().trimmed();
    if (text.isEmpty() || text == m_settings.openaiEndpoint()) {
        if (text.isEmpty())
            m_speicher.entfernen(SettingsKey::openaiEndpoint);
        m_fehler->hide();
        // Once the field has lost focus, this also drops spaces typed around an unchanged address.
        anzeigen();
        return;
    }
    const QUrl url(text, QUrl::StrictMode);
    const bool gueltig = url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https"));
    if (!gueltig) {
        m_fehler->setText(QStringLiteral("Keine gültige Adresse – bitte mit http:// oder https:// beginnen."));
        m_fehler->show();
        return;
    }
    m_fehler->hide();
    m_settings.setOpenaiEndpoint(text);
}
