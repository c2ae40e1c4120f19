#pragma once

#include "core/Http.h"
#include "platform/Desktop.h"
#include "platform/Wiedergabe.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

class AppSettings;
class HinweisAnzeige;
class Schluesselbund;
class Signalton;
class Sprachsynthese;

// How long reading a selection waits for what, all as the user experiences it.
struct VorleserZeiten {
    // While the shortcut's Ctrl or Alt is still held, a copy would be another shortcut.
    std::chrono::milliseconds modifierPause {50};
    int modifierPausen = 30;
    // How long the application gets to put its selection on the clipboard.
    std::chrono::milliseconds kopiePause {50};
    int kopiePausen = 10;
    // Reading the clipboard (its owner may hang).
    std::chrono::milliseconds lesen {1000};
};

// Reads the selected text of the application in front aloud (the clipboard's text when
// nothing is selected): the first short part at once, each further part synthesised while
// the one before plays. Speech comes from Gemini; without a Gemini key, or while Gemini
// cannot be reached, from the voice of this computer when the settings allow it.
// Also reads other applications' selections for the selection rewrite.
// Everything happens on the main thread; waits suspend without blocking it.
class Vorleser : public QObject {
    Q_OBJECT
public:
    static inline const QString model = QStringLiteral("gemini-3.8-flash-tts");
    static inline const QString stimme = QStringLiteral("Kore");
    // More of a selection than this (user-perceived characters) is not read.
    static constexpr qsizetype maxZeichen = 20000;

    // `geraet` may be missing (no voice on this computer).
    Vorleser(Desktop& desktop, Wiedergabe& wiedergabe, Signalton& signalton, HinweisAnzeige& hinweise,
        AppSettings& settings, const Schluesselbund& schluesselbund, QNetworkAccessManager& netz,
        Sprachsynthese* geraet, VorleserZeiten zeiten = {}, QObject* parent = nullptr);
    ~Vorleser() override;

    // Stops a reading under way, or starts one.
    void umschalten();
    void start();
    void stop();
    // Whether a reading is under way.
    bool liest() const { return m_task != nullptr; }

    // The selected text of the application in front, or the empty text. Asks the
    // accessibility interface first, then copies, unless the reading `lauf` (0: none)
    // has been stopped by then.
    QCoro::Task<QString> markierterText(int lauf = 0);
    QCoro::Task<std::optional<QString>> angeboteneAuswahl();
    // A synthetic copy, the user's clipboard put back afterwards. Copies never overlap;
    // nothing is copied while the desktop lets us send no keys.
    QCoro::Task<QString> kopierteAuswahl();
    // Whether a selection the accessibility interface does not give can be copied now.
    bool kannKopieren() const;
    // Whether the last copy was marked secret by a password manager (and so not read).
    bool kopieWarGeheim() const { return m_kopieGeheim; }
    static inline const QString geheimeMarkierung = QStringLiteral("Markierung ist ein Passwort – wird nicht gelesen");
    static inline const QString geheimeZwischenablage
        = QStringLiteral("Zwischenablage enthält ein Passwort – wird nicht vorgelesen");

    // The parts to speak: whole sentences gathered up to 250 characters for the first part
    // (so speech starts soon) and 1200 for the others; a longer sentence is split at its
    // spaces, a longer word cut.
    static QStringList zerlegen(const QString& text);

    // The text spoken by `stimme` as the bytes of a WAV file (16-bit mono, 24000 Hz).
    static QCoro::Task<std::expected<WavDatei, Fehler>> sprechen(
        QString text, QString key, QString model, QString stimme, HttpDienst dienst);

    // The speech among the parts of Gemini's answer, as a WAV file.
    static std::expected<WavDatei, Fehler> audio(const QJsonArray& teile);

    // A 44-byte WAV header for 16-bit mono samples at `rate`, then `pcm` unchanged.
    static QByteArray wav(const QByteArray& pcm, quint32 rate);

    // The plain text among clipboard contents, or nothing.
    static std::optional<QString> klartext(const ZwischenablageInhalt& inhalt);

Q_SIGNALS:
    // A part's playback ended (heard, or stopped).
    void teilEnde();
    void kopieFertig();

private:
    struct Lauf;
    QCoro::Task<> lauf(int nummer);
    QCoro::Task<std::expected<WavDatei, Fehler>> synthese(QString teil);
    // Plays one part; returns when it has been heard or reading was stopped.
    QCoro::Task<> abspielen(WavDatei wav);
    void aufraeumen(int nummer);
    QCoro::Task<QString> kopieren();

    Desktop& m_desktop;
    Wiedergabe& m_wiedergabe;
    Signalton& m_signalton;
    HinweisAnzeige& m_hinweise;
    AppSettings& m_settings;
    const Schluesselbund& m_schluesselbund;
    QNetworkAccessManager& m_netz;
    Sprachsynthese* m_geraet;
    VorleserZeiten m_zeiten;

    // A player may be let go of while it reports its end: it is deleted afterwards.
    struct SpaeterLoeschen {
        void operator()(Abspielung* player) const { player->deleteLater(); }
    };

    std::shared_ptr<Lauf> m_task; // the reading under way
    std::unique_ptr<Abspielung, SpaeterLoeschen> m_player;
    bool m_fertig = false; // a playback is being waited for
    int m_lauf = 0;
    bool m_kopieLaeuft = false;
    bool m_kopieGeheim = false;
};
