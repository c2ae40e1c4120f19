#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <sys/types.h>

// Files as Velodikt writes and reads them.
//
// Folders that other people and programs write (a sync folder): a path there may be a link
// into the user's own files, a FIFO that never delivers, or far too large. The fremd… calls
// never follow a link, never block and never read more than they are allowed.
//
// Our own files (settings, log, meetings) are private: created for the user alone from the
// start, in folders only the user may enter.
namespace Dateien {

enum class Art {
    inhalt, // a regular file, read whole
    fehlt, // nothing at the path
    keineDatei, // a link, FIFO, folder, socket or device: not ours to read or replace
    zuGross, // a regular file larger than allowed
    fehler, // could not be read (rights, I/O)
};

struct Gelesen {
    Art art = Art::fehlt;
    QByteArray inhalt;
    QString fehlerText; // for Art::fehler
};

// Reads the regular file at `pfad`, at most `maxBytes`.
Gelesen fremdLesen(const QString& pfad, qint64 maxBytes);

// What is at `pfad` without following a link.
Art art(const QString& pfad);

// Replaces the file at `pfad` with `inhalt` through a temporary file of our own in the same
// folder (created with `modus`) renamed over it, only when the path holds a regular file
// or nothing. Returns an empty text on success, else why not (German).
QString fremdErsetzen(const QString& pfad, const QByteArray& inhalt, int modus = 0600);
// The same, and only while `nochGleich()`, asked right before the rename, says that what is
// at the path is still what the caller based `inhalt` on (someone else may have changed it
// since the caller read it): else nothing is replaced and the text says so.
QString fremdErsetzen(
    const QString& pfad, const QByteArray& inhalt, const std::function<bool()>& nochGleich, int modus = 0600);
inline const QString inzwischenGeaendert = QStringLiteral("inzwischen von anderer Seite geändert");

// Creates the folder and any missing parents, each only for the user (0700) from the start;
// folders already there are left as they are. True when the folder is there.
bool privaterOrdner(const QString& pfad);

// Replaces our own file at `pfad` atomically (a link there is the user's: its target is
// replaced). A new file is the user's alone (0600); an existing one keeps its rights.
// Returns an empty text on success, else why not.
QString privatSchreiben(const QString& pfad, const QByteArray& inhalt);

// A folder only this user may enter, made for it if missing: false when what is there is a
// link, someone else's, or open to others (a shared folder would let others take names).
bool eigenerOrdner(const QString& pfad);

// Takes group and other rights from our folder `pfad` and from the files directly in it
// (earlier versions made them 0755 and 0644): never through a link, nothing in sub-folders,
// only what belongs to this user; nothing waits on a special file. Whether the folder is ours
// and private now (true also when there is none).
bool privatMachen(const QString& pfad);

// Our own file opened for appending, never through a link, created for the user alone.
// The descriptor, or -1.
int privatAnhaengen(const QString& pfad);

// Whether the peer of a connected local socket runs as `benutzer` (this user, unless told).
bool vonBenutzer(qintptr socket, uid_t benutzer);
bool vomSelbenBenutzer(qintptr socket);

} // namespace Dateien
