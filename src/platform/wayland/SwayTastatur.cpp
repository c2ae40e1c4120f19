/*
 * Turns sway key bindings into the signals of Tastatur. Keys are bound to commands that do nothing
 * but carry a text; when sway reports such a binding as triggered, befehlAusgeloest() reads the
 * text back into a push-to-talk change or a shortcut number. binden() records each binding, so
 * that allesBinden() can repeat it after a configuration reload and beenden() can remove it.
 * Requests go out through the shared SwayIpc, and refusals show up later in the log.
 */
#include "SwayTastatur.h"

#include "SwayIpc.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// Tells our commands from the user's own bindings. Exactly two words must follow it, or
// befehlAusgeloest() ignores the command.
const QString praefix = QStringLiteral("nop velodikt ");

// The keys sway binds for push-to-talk.
struct PushToTalkBindung {
    // The key's name as sway's bindsym takes it.
    QString taste;
    // The word in the command by which the event is matched to this entry.
    QString name;
    // Supplies the modifier change that is emitted for this key.
    PushToTalkTaste steht;
};
const PushToTalkBindung pushToTalk[] = {
    {QStringLiteral("Control_R"), QStringLiteral("velo"), PushToTalk::velo},
    {QStringLiteral("Super_R"), QStringLiteral("app"), PushToTalk::app},
};

} // namespace

SwayTastatur::SwayTastatur(SwayIpc& ipc, QObject* parent)
    : Tastatur(parent)
    , m_ipc(ipc)
{
    connect(&m_ipc, &SwayIpc::ereignis, this, [this](quint32 art, const QJsonDocument& daten) {
        if (art == SwayIpc::tastenkuerzel)
            befehlAusgeloest(
                daten.object().value(QStringLiteral("binding")).toObject().value(QStringLiteral("command")).toString());
        else if (art == SwayIpc::arbeitsflaeche
            && daten.object().value(QStringLiteral("change")).toString() == QStringLiteral("reload"))
            allesBinden();
    });
    m_ipc.anfrage(SwayIpc::abonnieren, R"(["binding","workspace"])");
    // A binding fires on press or on release, so each key needs two. Holding it must count as one
    // press, hence --no-repeat. For right Control the release command is "nop velodikt los velo".
    for (const PushToTalkBindung& p : pushToTalk) {
        binden(QStringLiteral("--no-repeat ") + p.taste, praefix + QStringLiteral("druck ") + p.name);
        binden(QStringLiteral("--release ") + p.taste, praefix + QStringLiteral("los ") + p.name);
    }
    // Answered in order: once this is, the keys above are bound.
    m_ipc.anfrage(SwayIpc::befehl, "nop",
        [](const QJsonDocument&) { qCInfo(lcHotkeys) << "Push-to-talk-Tasten bei sway angemeldet"; });
}

SwayTastatur::~SwayTastatur()
{
    // Harmless after an earlier beenden(): the list is empty then and nothing more is sent.
    beenden();
}

void SwayTastatur::beenden()
{
    // Our bindings do nothing without us.
    for (const QString& tasten : std::exchange(m_gebunden, {}))
        m_ipc.anfrage(SwayIpc::befehl, QStringLiteral("unbindsym %1").arg(tasten).toUtf8());
    // Binding events still under way for shortcuts no longer match an identifier and are dropped.
    m_kuerzel.clear();
}

void SwayTastatur::allesBinden()
{
    qCInfo(lcHotkeys) << "sway hat neu geladen – Tasten neu angemeldet";
    // The list is emptied first because binden() appends every entry again; otherwise it would
    // grow while being walked.
    for (const QString& tasten : std::exchange(m_gebunden, {}))
        binden(tasten, m_befehle.value(tasten));
}

void SwayTastatur::binden(const QString& tasten, const QString& befehl)
{
    // Recorded before sway answers, and kept even if it refuses, so a reload tries the binding
    // again.
    m_gebunden << tasten;
    m_befehle.insert(tasten, befehl);
    m_ipc.anfrage(SwayIpc::befehl, QStringLiteral("bindsym %1 %2").arg(tasten, befehl).toUtf8(),
        [tasten](const QJsonDocument& antwort) {
            // A connection that ended answers with a null document, a confused peer with anything.
            const QJsonArray ergebnisse = antwort.array();
            // sway answers with one result per command, and one command was sent, so the first
            // result is the one that matters.
            const QJsonObject ergebnis = ergebnisse.isEmpty() ? QJsonObject() : ergebnisse.first().toObject();
            if (ergebnis.value(QStringLiteral("success")).toBool())
                return;
            const QString warum = ergebnisse.isEmpty() ? QStringLiteral("keine Antwort")
                                                       : ergebnis.value(QStringLiteral("error")).toString();
            qCCritical(lcHotkeys).noquote()
                << QStringLiteral("sway nimmt die Taste %1 nicht an: %2").arg(tasten, warum);
        });
}

KuerzelAnmeldung SwayTastatur::registrieren(Qt::Key buchstabe, int kennung)
{
    // Qt's key codes for A to Z equal the character codes, so the QChar conversion below holds in
    // this range.
    if (buchstabe < Qt::Key_A || buchstabe > Qt::Key_Z)
        return KuerzelAnmeldung::unbekannteTaste;
    const QString tasten = QStringLiteral("Ctrl+Alt+") + QChar(buchstabe).toLower();
    m_kuerzel.insert(kennung, tasten);
    // Key P with identifier 3 gives "bindsym Ctrl+Alt+p nop velodikt kuerzel 3". The ok returned
    // next means the request was sent; a refusal by sway is just logged.
    binden(tasten, praefix + QStringLiteral("kuerzel %1").arg(kennung));
    return KuerzelAnmeldung::ok;
}

Tastenbeschriftung SwayTastatur::tasten()
{
    // Right Control for Velo: Alt Gr types on German keyboards, and sway cannot tell.
    Tastenbeschriftung t;
    t.velo = QStringLiteral("Strg rechts");
    t.veloHalten = QStringLiteral("Strg rechts halten");
    t.polnischHalten.clear();
    return t;
}

void SwayTastatur::freigeben(int kennung)
{
    const QString tasten = m_kuerzel.take(kennung);
    if (tasten.isEmpty())
        return;
    // Both records must go as well, or the next reload would bind the released key again.
    m_gebunden.removeOne(tasten);
    m_befehle.remove(tasten);
    m_ipc.anfrage(SwayIpc::befehl, QStringLiteral("unbindsym %1").arg(tasten).toUtf8());
}

void SwayTastatur::befehlAusgeloest(const QString& befehl)
{
    if (!befehl.startsWith(praefix))
        return;
    // "nop velodikt kuerzel 3" leaves "kuerzel" and "3" here.
    const QStringList teile = befehl.mid(praefix.size()).split(QLatin1Char(' '));
    if (teile.size() != 2)
        return;
    if (teile[0] == QStringLiteral("kuerzel")) {
        bool zahl = false;
        const int kennung = teile[1].toInt(&zahl);
        // An event may arrive after freigeben() has dropped its identifier; it is ignored then.
        if (zahl && m_kuerzel.contains(kennung))
            Q_EMIT kuerzelGedrueckt(kennung);
        return;
    }
    const bool druck = teile[0] == QStringLiteral("druck");
    if (!druck && teile[0] != QStringLiteral("los"))
        return;
    for (const PushToTalkBindung& p : pushToTalk)
        if (p.name == teile[1])
            Q_EMIT modifierGeaendert(p.steht.ereignis(druck));
}
