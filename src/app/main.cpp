/*
 * Decides what a start of the program becomes: a command without windows, a help or version text,
 * a message to the instance already running, or the background application itself. The cheap
 * answers come first and return before QApplication exists. After that the order matters: log,
 * single instance, log rotation, folder permissions, signal handling, then the application and its
 * event loop. Exit status 2 means an unknown argument, 1 a failed platform preparation.
 */
#include "Anwendung.h"
#include "EinzelInstanz.h"
#include "Kommandozeile.h"
#include "LogDatei.h"
#include "platform/Beendigungssignale.h"
#include "platform/Dateien.h"
#include "platform/Log.h"
#include "platform/Plattform.h"
#include "vocabulary/WortlistenSync.h"

#include <QApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <malloc.h>

namespace {

const char* hilfe = "Velodikt – Diktieren per Tastendruck\n"
                    "\n"
                    "Aufruf: velodikt [--help] [--version]\n"
                    "        velodikt settings\n"
                    "        velodikt rewrite --mode MODUS < text.txt\n"
                    "        velodikt transcribe DATEI.wav [--mode MODUS] [--engine ID] [--language CODE]\n"
                    "        velodikt ptt start|stop|toggle|cancel [--mode MODUS]\n"
                    "\n"
                    "Ohne Argumente startet Velodikt im Hintergrund der grafischen Sitzung.\n"
                    "settings öffnet die Einstellungen – im laufenden Velodikt, sonst mit dem Start.\n"
                    "rewrite und transcribe laufen ohne Fenster; velodikt rewrite --help erklärt sie.\n"
                    "ptt steuert das Diktat im laufenden Velodikt – für eigene Tastenkürzel des Desktops.\n";

// Works on the raw arguments, as no QApplication exists yet. It looks at every position after the
// program name, so "velodikt foo --help" prints the help instead of an error.
bool hatArgument(int argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], name) == 0)
            return true;
    return false;
}

// Velodikt's own folders (settings, log, recordings, list backups, kept meeting recordings),
// not those the user chose.
QStringList eigeneOrdner()
{
    // The generic locations do not contain the application's name, so it is appended by hand.
    const QString cache
        = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/velodikt");
    const QString daten
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/velodikt");
    return {QFileInfo(Plattform::einstellungsDatei()).absolutePath(),
        QFileInfo(LogDatei::standardPfad()).absolutePath(), cache, cache + QStringLiteral("/aufnahmen"), daten,
        WortlistenSync::standardVorherOrdner(), daten + QStringLiteral("/Besprechungen-Aufnahmen")};
}

} // namespace

int main(int argc, char** argv)
{
    // glibc gives threads on many cores arenas of their own (up to eight per core), and each
    // keeps what it once held: on 16 cores a day of dictation grew the program by megabytes
    // that two arenas serve as well for a handful of threads.
    mallopt(M_ARENA_MAX, 2);
    QTextStream fehler(stderr);
    // Asked before the test for --help, so a command that is handled there also answers its own
    // --help.
    if (Kommandozeile::zustaendig(argc, argv))
        return Kommandozeile::ausfuehren(argc, argv);
    if (hatArgument(argc, argv, "--help") || hatArgument(argc, argv, "-h")) {
        QTextStream(stdout) << QString::fromUtf8(hilfe);
        return 0;
    }
    if (hatArgument(argc, argv, "--version")) {
        QTextStream(stdout) << "velodikt " VELODIKT_VERSION "\n";
        return 0;
    }
    // "settings" counts only as the sole argument; with anything after it the start ends below
    // with status 2.
    const bool einstellungen = argc == 2 && qstrcmp(argv[1], "settings") == 0;
    if (argc > 1 && !einstellungen) {
        fehler << QStringLiteral("velodikt: unbekanntes Argument „%1“ – siehe velodikt --help\n")
                      .arg(QString::fromLocal8Bit(argv[1]));
        return 2;
    }

    // A returned text says what is missing; an empty optional means the start can go on.
    if (const std::optional<QString> fehlt = Plattform::vorbereiten()) {
        fehler << QStringLiteral("velodikt: %1\n").arg(*fehlt);
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velodikt"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velodikt"));
    QApplication::setApplicationVersion(QStringLiteral(VELODIKT_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("velodikt"));
    // The program lives in the background: without this, closing its last window would end it.
    QApplication::setQuitOnLastWindowClosed(false);

    LogDatei::einrichten(LogDatei::standardPfad());
    EinzelInstanz instanz;
    // False means that an instance is already running. This start then just reports that and ends
    // with 0, which is success for the user.
    if (!instanz.uebernehmen(
            einstellungen ? EinzelInstanz::Wunsch::einstellungen : EinzelInstanz::Wunsch::uebersicht)) {
        QTextStream(stdout) << (einstellungen
                ? QStringLiteral("Velodikt läuft schon – die Einstellungen sind geöffnet.\n")
                : QStringLiteral("Velodikt läuft schon – die Übersicht ist geöffnet.\n"));
        return 0;
    }
    // Only after the instance check: a second start has returned by now and cannot rotate the log
    // that the first one is still writing.
    LogDatei::rotieren();
    qCInfo(lcApp) << "Velodikt gestartet";
    // Earlier versions made these readable by everyone.
    for (const QString& ordner : eigeneOrdner())
        Dateien::privatMachen(ordner);
    // Logging out sends SIGTERM: quit through the event loop, so a pending paste still puts
    // the user's clipboard back.
    Beendigungssignale signale;
    QObject::connect(&signale, &Beendigungssignale::beenden, &app, [] {
        qCInfo(lcApp) << "Velodikt wird beendet";
        QApplication::quit();
    });
    Anwendung anwendung;
    // Connected before starten(), so a request from a second start finds its receiver as soon as
    // events are processed. The lambdas hold a reference to anwendung, which lives until main
    // returns.
    QObject::connect(&instanz, &EinzelInstanz::erneutGestartet, &app, [&anwendung] { anwendung.uebersichtZeigen(); });
    QObject::connect(
        &instanz, &EinzelInstanz::einstellungenGewuenscht, &app, [&anwendung] { anwendung.einstellungenOeffnen(); });
    QObject::connect(&instanz, &EinzelInstanz::pttBefehl, &app,
        [&anwendung](const QString& befehl, const QString& modus) { anwendung.pttBefehl(befehl, modus); });
    anwendung.starten();
    // The first start with "settings" has no other instance to ask, so it opens them itself.
    if (einstellungen)
        anwendung.einstellungenOeffnen();
    const int status = app.exec();
    // The event loop has ended, but anwendung still exists: outputs under way are waited for
    // before it is destroyed. The loop's status is kept for the return.
    anwendung.ausstehendeAusgabenAbwarten();
    return status;
}
