/*
 * Asks for consent before a meeting is recorded and hands finished files to the desktop. The
 * wording depends on how speech will be recognised, so the user learns what leaves the computer
 * before agreeing. The question is a coroutine: it shows the box, gives control back to the event
 * loop and resumes with the answer. Opening a file is a single call, while showing it in its
 * folder goes over D-Bus and falls back to opening the folder when the reply is an error.
 */
#include "BesprechungsDesktop.h"

#include "platform/Log.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

const QString BesprechungsDesktop::frage = QStringLiteral("Besprechung aufnehmen?");
const QString BesprechungsDesktop::startenKnopf = QStringLiteral("Alle sind einverstanden – starten");

// The consent text leads every variant; the switch only picks what follows it. Art::dienst breaks
// out to the return at the end, the one variant that names a service.
QString BesprechungsDesktop::hinweis(const Erkennungsweg& weg)
{
    const QString erlaubnis = QStringLiteral(
        "Bitte frag vorher alle Teilnehmer, ob mitgeschrieben werden darf. Ohne Einverständnis ist das Aufnehmen nicht "
        "erlaubt (heimliches Aufnehmen ist strafbar, § 201 StGB).\n\nAufgenommen wird nur das Mikrofon dieses "
        "Computers. ");
    switch (weg.art) {
    case Erkennungsweg::Art::geraet:
        return erlaubnis
            + QStringLiteral(
                "Der Text wird auf diesem Computer erkannt; für Zusammenfassung und To-dos geht nur der Text "
                "an deine KI (Claude bzw. OpenAI).");
    case Erkennungsweg::Art::nurAufnahme:
        return erlaubnis
            + (weg.ohneSchluessel
                    ? QStringLiteral("Für diese Sprache gibt es auf diesem Computer keine Texterkennung, und für die "
                                     "Erkennung über OpenAI fehlt der OpenAI-Key: Es gibt nur die Aufnahme, keine "
                                     "Mitschrift.")
                    : QStringLiteral(
                        "Für diese Sprache gibt es auf diesem Computer keine Texterkennung: Es gibt nur die "
                        "Aufnahme, keine Mitschrift. In den Einstellungen lässt sich die Erkennung über "
                        "OpenAI einschalten."));
    case Erkennungsweg::Art::dienst:
        break;
    }
    // The arg call binds tighter than the plus, so the service name is filled into the second text
    // only.
    return erlaubnis
        + QStringLiteral("Für diese Sprache gibt es auf diesem Computer keine Texterkennung: Die Aufnahme geht zur "
                         "Texterkennung an %1. Für Zusammenfassung und To-dos geht der Text an deine KI (Claude bzw. "
                         "OpenAI).")
              .arg(weg.dienst);
}

// The route is taken by value because the caller's object may be gone once the coroutine has been
// suspended.
QCoro::Task<bool> BesprechungsDesktop::einverstanden(Erkennungsweg weg)
{
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Question, QStringLiteral("Velodikt"), frage);
    box->setInformativeText(hinweis(weg));
    QPushButton* starten = box->addButton(startenKnopf, QMessageBox::AcceptRole);
    QPushButton* abbrechen = box->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    // Enter picks the start button; Escape or closing the window counts as cancelling.
    box->setDefaultButton(starten);
    box->setEscapeButton(abbrechen);
    // Asked from the tray, with no window of ours in front: the question must not hide
    // behind the window the user works in.
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    m_frage = box;
    box->open();
    box->raise();
    box->activateWindow();
    // open() returns at once, so the wait happens here without blocking the event loop.
    co_await qCoro(box.data(), &QMessageBox::finished);
    // Only a click on the start button is a yes; a box that has been destroyed meanwhile counts as
    // a no.
    const bool ja = box && box->clickedButton() == starten;
    // Deleted later, not now, as this may still run inside the box's own finished signal.
    if (box)
        box->deleteLater();
    co_return ja;
}

void BesprechungsDesktop::oeffnen(const QString& datei)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(datei)))
        qCWarning(lcBesprechung).noquote() << QStringLiteral("Keine Anwendung öffnet %1").arg(datei);
}

void BesprechungsDesktop::imOrdnerZeigen(const QString& datei)
{
    QDBusMessage aufruf = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    aufruf << QStringList {QUrl::fromLocalFile(datei).toString()} << QString();
    // Worked out now and captured by value, since the reply comes after datei may have ceased to
    // exist. For "/a/b/c.wav" it is "/a/b".
    const QString ordner = QFileInfo(datei).absolutePath();
    // Never waited for: a file manager that hangs must not hold up anything.
    auto* warten = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(aufruf, 5000), this);
    connect(
        warten, &QDBusPendingCallWatcher::finished, this, [ordner](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            if (!w->isError())
                return;
            // An error also covers the case where no reply came within the 5000 ms.
            qCInfo(lcBesprechung).noquote()
                << QStringLiteral("Kein Dateimanager zeigt Dateien (%1) – öffne den Ordner").arg(w->error().name());
            QDesktopServices::openUrl(QUrl::fromLocalFile(ordner));
        });
}
