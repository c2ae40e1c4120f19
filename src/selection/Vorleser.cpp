#include "Vorleser.h"

#include "core/AppSettings.h"
#include "core/HinweisAnzeige.h"
#include "core/Schluesselbund.h"
#include "core/Text.h"
#include "output/PasteService.h"
#include "platform/Log.h"
#include "platform/Signalton.h"
#include "platform/Sprachsynthese.h"
#include "rewrite/GeminiAnfrage.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextBoundaryFinder>

namespace {
constexpr std::chrono::milliseconds hinweisDauer {3500};
} // namespace

// What one reading needs to know; the reading holds it, and stop() reaches it through m_task.
struct Vorleser::Lauf {
    bool abgebrochen = false;
    std::shared_ptr<HttpAbbruch> abbruch = std::make_shared<HttpAbbruch>();
    std::optional<QString> key;
    HttpDienst dienst;
    // The voice of this computer may speak, and does once Gemini could not be reached.
    bool geraetErlaubt = false;
    bool geraetSpricht = false;
    QString sprache;
};

Vorleser::Vorleser(Desktop& desktop, Wiedergabe& wiedergabe, Signalton& signalton, HinweisAnzeige& hinweise,
    AppSettings& settings, const Schluesselbund& schluesselbund, QNetworkAccessManager& netz, Sprachsynthese* geraet,
    VorleserZeiten zeiten, QObject* parent)
    : QObject(parent)
    , m_desktop(desktop)
    , m_wiedergabe(wiedergabe)
    , m_signalton(signalton)
    , m_hinweise(hinweise)
    , m_settings(settings)
    , m_schluesselbund(schluesselbund)
    , m_netz(netz)
    , m_geraet(geraet)
    , m_zeiten(zeiten)
{ }

Vorleser::~Vorleser()
{
    stop();
}

void Vorleser::umschalten()
{
    if (m_task)
        stop();
    else
        start();
}

void Vorleser::start()
{
    const int nummer = ++m_lauf;
    m_task = std::make_shared<Lauf>();
    lauf(nummer);
}

void Vorleser::stop()
{
    // Kept alive here: cancelling may resume the reading, which lets go of it.
    if (const std::shared_ptr<Lauf> laufend = std::exchange(m_task, nullptr)) {
        laufend->abgebrochen = true;
        laufend->abbruch->abbrechen();
    }
    if (const auto player = std::move(m_player))
        player->stop();
    if (std::exchange(m_fertig, false))
        Q_EMIT teilEnde();
}

void Vorleser::aufraeumen(int nummer)
{
    // A reading that was stopped and replaced must not touch the newer one.
    if (nummer != m_lauf)
        return;
    m_task.reset();
    m_player.reset();
}

QCoro::Task<> Vorleser::lauf(int nummer)
{
    QPointer<Vorleser> selbst(this);
    const std::shared_ptr<Lauf> z = m_task;
    std::optional<QString> key = (co_await m_schluesselbund.lesen(SchluesselbundDienst::gemini)).wert;
    if (!selbst)
        co_return;
    if (!key)
        key = AppSettings::geminiKeyAusDatei();
    z->geraetErlaubt = m_geraet && m_settings.vorlesenOhneGemini();
    if (z->abgebrochen) {
        aufraeumen(nummer);
        co_return;
    }
    if (!key && !z->geraetErlaubt) {
        qCCritical(lcVorlesen).noquote() << QStringLiteral("Vorlesen: kein Gemini-Key");
        m_signalton.beep();
        aufraeumen(nummer);
        co_return;
    }
    if (!key)
        qCInfo(lcVorlesen).noquote() << QStringLiteral(
            "Vorlesen: kein Gemini-Key, es liest die Stimme dieses Computers");
    z->key = key;
    z->geraetSpricht = !key;
    z->sprache = m_settings.language();
    z->dienst = HttpDienst {&m_netz, QUrl(m_settings.geminiEndpoint(), QUrl::StrictMode)};
    z->dienst.abbruch = z->abbruch;

    QString text = co_await markierterText(nummer);
    if (!selbst)
        co_return;
    if (z->abgebrochen) {
        aufraeumen(nummer);
        co_return;
    }
    // A password is neither spoken nor sent: the user hears the bell and reads why.
    const auto geheim = [this, nummer](const QString& hinweis, const QString& wo) {
        qCInfo(lcVorlesen).noquote() << QStringLiteral("Vorlesen: %1 als Passwort markiert, nicht gelesen").arg(wo);
        m_hinweise.hinweis({hinweis, QStringLiteral("dialog-warning"), std::nullopt}, hinweisDauer);
        m_signalton.beep();
        aufraeumen(nummer);
    };
    if (text.trimmed().isEmpty() && m_kopieGeheim) {
        geheim(geheimeMarkierung, QStringLiteral("Markierung"));
        co_return;
    }
    if (text.trimmed().isEmpty()) {
        const auto inhalt = co_await m_desktop.zwischenablageLesen(m_zeiten.lesen);
        if (!selbst)
            co_return;
        if (inhalt && istGeheim(*inhalt)) {
            geheim(geheimeZwischenablage, QStringLiteral("Zwischenablage"));
            co_return;
        }
        text = inhalt ? klartext(*inhalt).value_or(QString()) : QString();
        qCInfo(lcVorlesen).noquote() << QStringLiteral("Vorlesen: keine Markierung, nehme Zwischenablage (%1 Zeichen)")
                                            .arg(Text::zeichenAnzahl(text));
        if (z->abgebrochen) {
            aufraeumen(nummer);
            co_return;
        }
    }

    const QStringList teile = zerlegen(Text::ersteZeichen(text, maxZeichen));
    if (teile.isEmpty()) {
        qCInfo(lcVorlesen).noquote() << QStringLiteral("Vorlesen: nichts markiert");
        m_signalton.beep();
        aufraeumen(nummer);
        co_return;
    }
    qCInfo(lcVorlesen).noquote()
        << QStringLiteral("Vorlesen: %1 Zeichen in %2 Teilen").arg(Text::zeichenAnzahl(text)).arg(teile.size());

    std::optional<QCoro::Task<std::expected<WavDatei, Fehler>>> laden;
    laden.emplace(synthese(teile.first()));
    for (qsizetype i = 0; i < teile.size(); ++i) {
        auto wav = co_await std::move(*laden);
        laden.reset();
        if (!selbst)
            co_return;
        if (z->abgebrochen)
            break;
        if (!wav) {
            qCCritical(lcVorlesen).noquote()
                << QStringLiteral("Vorlesen fehlgeschlagen: %1").arg(wav.error().errorDescription());
            m_signalton.beep();
            break;
        }
        // The next part is synthesised while this one plays.
        if (i + 1 < teile.size())
            laden.emplace(synthese(teile[i + 1]));
        co_await abspielen(std::move(*wav));
        if (!selbst)
            co_return;
        if (z->abgebrochen)
            break;
    }
    aufraeumen(nummer);
}

QCoro::Task<std::expected<WavDatei, Fehler>> Vorleser::synthese(QString teil)
{
    QPointer<Vorleser> selbst(this);
    // Called by the reading under way, not stopped, before its first wait.
    const std::shared_ptr<Lauf> z = m_task;
    if (!z->geraetSpricht) {
        auto wav = co_await sprechen(teil, *z->key, model, stimme, z->dienst);
        if (wav || !wav.error().istKeineVerbindung() || !z->geraetErlaubt || z->abgebrochen || !selbst)
            co_return wav;
        qCWarning(lcVorlesen).noquote() << QStringLiteral(
            "Vorlesen: Gemini nicht erreichbar (%1), es liest die Stimme dieses Computers")
                                               .arg(wav.error().errorDescription());
        z->geraetSpricht = true;
    }
    co_return co_await m_geraet->sprechen(teil, z->sprache);
}

QCoro::Task<> Vorleser::abspielen(WavDatei wav)
{
    std::unique_ptr<Abspielung> player = m_wiedergabe.abspielung(wav.daten);
    if (!player)
        co_return; // not playable: skipped without a word
    Abspielung* roh = player.get();
    connect(roh, &Abspielung::beendet, this, [this, roh] {
        if (m_player.get() == roh && std::exchange(m_fertig, false))
            Q_EMIT teilEnde();
    });
    m_player.reset(player.release());
    m_fertig = true;
    if (!roh->play()) {
        m_fertig = false;
        co_return;
    }
    co_await qCoro(this, &Vorleser::teilEnde);
}

QCoro::Task<QString> Vorleser::markierterText(int lauf)
{
    QPointer<Vorleser> selbst(this);
    m_kopieGeheim = false;
    const std::optional<QString> angeboten = co_await angeboteneAuswahl();
    if (!selbst)
        co_return QString();
    if (angeboten && !angeboten->trimmed().isEmpty())
        co_return *angeboten;
    // One synthetic copy at a time: two would fight over the clipboard.
    while (m_kopieLaeuft) {
        co_await qCoro(this, &Vorleser::kopieFertig);
        if (!selbst)
            co_return QString();
    }
    // A reading stopped meanwhile copies nothing.
    if (lauf != 0 && (!m_task || m_task->abgebrochen || lauf != m_lauf))
        co_return QString();
    m_kopieLaeuft = true;
    const QString text = co_await kopierteAuswahl();
    if (!selbst)
        co_return QString();
    m_kopieLaeuft = false;
    Q_EMIT kopieFertig();
    co_return text;
}

bool Vorleser::kannKopieren() const
{
    return m_desktop.kannTastenSenden();
}

QCoro::Task<std::optional<QString>> Vorleser::angeboteneAuswahl()
{
    if (!m_desktop.kannFelderLesen())
        co_return std::nullopt;
    const ElementRef feld = m_desktop.fokusElement(std::nullopt);
    if (!feld)
        co_return std::nullopt;
    co_return co_await m_desktop.attribut(feld, ElementAttribut::selectedText);
}

QCoro::Task<QString> Vorleser::kopierteAuswahl()
{
    QPointer<Vorleser> selbst(this);
    const auto gehalten
        = [this] { return (m_desktop.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != Qt::NoModifier; };
    for (int i = 0; i < m_zeiten.modifierPausen && gehalten(); ++i) {
        co_await QCoro::sleepFor(m_zeiten.modifierPause);
        if (!selbst)
            co_return QString();
    }
    if (gehalten())
        co_return QString();

    // Without keys allowed now the copy would come late, into whatever is in front then.
    if (!m_desktop.kannTastenSenden())
        co_return QString();
    const std::optional<ZwischenablageInhalt> gesichert = co_await PasteService::sichern(m_desktop, m_zeiten.lesen);
    if (!selbst || !m_desktop.kannTastenSenden())
        co_return QString();
    const qint64 stand = m_desktop.ablageZaehler();
    m_desktop.sendeKopieren();
    // A change may be one we hear of late (the user's own copy a moment ago): while the
    // clipboard still holds the user's text, the application's copy is waited for.
    qint64 gelesenBei = stand;
    std::optional<ZwischenablageInhalt> kopie;
    for (int i = 0;; ++i) {
        if (m_desktop.ablageZaehler() != gelesenBei) {
            gelesenBei = m_desktop.ablageZaehler();
            kopie = co_await m_desktop.zwischenablageLesen(m_zeiten.lesen);
            if (!selbst)
                co_return QString();
            if (!kopie || !gesichert || klartext(*kopie) != klartext(*gesichert))
                break;
        }
        if (i >= m_zeiten.kopiePausen)
            break;
        co_await QCoro::sleepFor(m_zeiten.kopiePause);
        if (!selbst)
            co_return QString();
    }
    if (gelesenBei == stand)
        co_return QString();

    m_kopieGeheim = kopie && istGeheim(*kopie);
    const QString text = kopie ? klartext(*kopie).value_or(QString()) : QString();
    // What the user had there comes back. Contents we could not read stay as the copy left them.
    if (gesichert) {
        m_desktop.zwischenablageLeeren();
        PasteService::wiederherstellen(*gesichert, m_desktop);
    } else {
        qCWarning(lcVorlesen).noquote() << QStringLiteral(
            "Zwischenablage nicht lesbar (ihr Programm antwortet nicht) – sie behält die Kopie");
    }
    co_return text;
}

std::optional<QString> Vorleser::klartext(const ZwischenablageInhalt& inhalt)
{
    if (istGeheim(inhalt))
        return std::nullopt;
    for (const ZwischenablageItem& item : inhalt)
        for (const auto& typ : {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")})
            if (item.contains(typ))
                return QString::fromUtf8(item.value(typ));
    return std::nullopt;
}

QStringList Vorleser::zerlegen(const QString& text)
{
    QStringList saetze;
    QTextBoundaryFinder grenzen(QTextBoundaryFinder::Sentence, text);
    qsizetype anfang = 0;
    for (qsizetype ende = grenzen.toNextBoundary(); ende != -1; ende = grenzen.toNextBoundary()) {
        const QString satz = text.mid(anfang, ende - anfang);
        if (!satz.trimmed().isEmpty())
            saetze.append(satz);
        anfang = ende;
    }
    if (saetze.isEmpty())
        saetze.append(text);

    QStringList teile;
    QString aktuell;
    const auto grenze = [&] { return teile.isEmpty() ? qsizetype(250) : qsizetype(1200); };
    const auto abschliessen = [&] {
        if (!aktuell.trimmed().isEmpty())
            teile.append(aktuell);
        aktuell.clear();
    };
    for (const QString& satz : std::as_const(saetze)) {
        const qsizetype laenge = Text::zeichenAnzahl(satz);
        if (!aktuell.isEmpty() && Text::zeichenAnzahl(aktuell) + laenge > grenze())
            abschliessen();
        if (laenge <= grenze()) {
            aktuell += satz;
            continue;
        }
        for (QString stueck : satz.split(QLatin1Char(' '))) {
            stueck += QLatin1Char(' ');
            while (Text::zeichenAnzahl(stueck) > grenze()) {
                abschliessen();
                const QString kopf = Text::ersteZeichen(stueck, grenze());
                teile.append(kopf);
                stueck = stueck.mid(kopf.size());
            }
            if (Text::zeichenAnzahl(aktuell) + Text::zeichenAnzahl(stueck) > grenze())
                abschliessen();
            aktuell += stueck;
        }
    }
    abschliessen();
    return teile;
}

QByteArray Vorleser::wav(const QByteArray& pcm, quint32 rate)
{
    return wavAusPcm16(pcm, rate);
}

QCoro::Task<std::expected<WavDatei, Fehler>> Vorleser::sprechen(
    QString text, QString key, QString model, QString stimme, HttpDienst dienst)
{
    QJsonObject teil;
    teil.insert(QStringLiteral("text"), text);
    QJsonObject inhalt;
    inhalt.insert(QStringLiteral("parts"), QJsonArray {teil});
    QJsonObject stimmVorgabe;
    stimmVorgabe.insert(QStringLiteral("voiceName"), stimme);
    QJsonObject stimmWahl;
    stimmWahl.insert(QStringLiteral("prebuiltVoiceConfig"), stimmVorgabe);
    QJsonObject sprache;
    sprache.insert(QStringLiteral("voiceConfig"), stimmWahl);
    QJsonObject erzeugung;
    erzeugung.insert(QStringLiteral("responseModalities"), QJsonArray {QStringLiteral("AUDIO")});
    erzeugung.insert(QStringLiteral("speechConfig"), sprache);
    QJsonObject body;
    body.insert(QStringLiteral("contents"), QJsonArray {inhalt});
    body.insert(QStringLiteral("generationConfig"), erzeugung);

    const auto teile = co_await GeminiAnfrage::senden(dienst, key, model, body);
    if (!teile)
        co_return std::unexpected(teile.error());
    co_return audio(*teile);
}

std::expected<WavDatei, Fehler> Vorleser::audio(const QJsonArray& teile)
{
    const auto keineAudiodaten
        = [] { return std::unexpected(Fehler(GeminiRewriteError::badResponse(QStringLiteral("Keine Audiodaten")))); };
    for (const QJsonValue& wert : teile) {
        const QJsonValue daten = wert.toObject().value(QStringLiteral("inlineData"));
        if (daten.isUndefined() || daten.isNull())
            continue;
        const QJsonValue base64 = daten.toObject().value(QStringLiteral("data"));
        if (!daten.isObject() || !base64.isString())
            return std::unexpected(Fehler(QStringLiteral("Die Antwort von Gemini war nicht lesbar.")));
        // Strict: any character outside the alphabet, white space included, is an error.
        const auto pcm
            = QByteArray::fromBase64Encoding(base64.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!pcm || pcm.decoded.isEmpty())
            return keineAudiodaten();
        return WavDatei {wav(pcm.decoded, 24000)};
    }
    return keineAudiodaten();
}
