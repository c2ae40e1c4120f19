/*
 * Reads, replaces and restricts files and folders through POSIX calls. Both ways of replacing a
 * file end in ueberSchreiben, which fills a temporary file and renames it over the path, so a
 * reader sees the old contents or the new, never a mixture. Failures come back as values: an Art,
 * a text, a bool or -1. The descriptor from privatAnhaengen belongs to the caller, who has to
 * close it.
 */
#include "Dateien.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Dateien {

namespace {

QString systemFehler(int nummer)
{
    return QString::fromLocal8Bit(std::strerror(nummer));
}

// Owns one descriptor and closes it on every way out of a function. Copying is deleted because two
// owners would close the same number twice, possibly after it had been given to another file.
class Deskriptor {
public:
    explicit Deskriptor(int fd)
        : m_fd(fd)
    { }
    ~Deskriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Deskriptor(const Deskriptor&) = delete;
    Deskriptor& operator=(const Deskriptor&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// write() may take only a part: if the first call takes 4 of 10 bytes, the next starts at offset 4
// with 6 left. A call interrupted by a signal is repeated.
bool allesSchreiben(int fd, const QByteArray& inhalt)
{
    qsizetype geschrieben = 0;
    while (geschrieben < inhalt.size()) {
        const ssize_t n = ::write(fd, inhalt.constData() + geschrieben, size_t(inhalt.size() - geschrieben));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        geschrieben += n;
    }
    return true;
}

} // namespace

Gelesen fremdLesen(const QString& pfad, qint64 maxBytes)
{
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging; the file type check below
    // then turns it away.
    const Deskriptor datei(::open(QFile::encodeName(pfad).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (datei.fd() < 0) {
        const int nummer = errno;
        if (nummer == ENOENT)
            return {Art::fehlt, {}, {}};
        // O_NOFOLLOW on a link fails with ELOOP.
        if (nummer == ELOOP || nummer == ENXIO)
            return {Art::keineDatei, {}, {}};
        return {Art::fehler, {}, systemFehler(nummer)};
    }
    struct stat info { };
    // Asked of the descriptor, not the path, so the file checked is the file read even if the path
    // is replaced meanwhile.
    if (::fstat(datei.fd(), &info) != 0)
        return {Art::fehler, {}, systemFehler(errno)};
    if (!S_ISREG(info.st_mode))
        return {Art::keineDatei, {}, {}};
    if (info.st_size > maxBytes)
        return {Art::zuGross, {}, {}};
    QByteArray inhalt;
    // One byte of room beyond the limit tells full from too large: with maxBytes 100, 101 bytes
    // read give zuGross, while exactly 100 still leave room for the read that returns 0 at the
    // end.
    inhalt.resize(qsizetype(maxBytes) + 1);
    qsizetype gelesen = 0;
    for (;;) {
        const ssize_t n = ::read(datei.fd(), inhalt.data() + gelesen, size_t(inhalt.size() - gelesen));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {Art::fehler, {}, systemFehler(errno)};
        if (n == 0)
            break;
        gelesen += n;
        // Grown since fstat.
        if (gelesen > maxBytes)
            return {Art::zuGross, {}, {}};
    }
    inhalt.truncate(gelesen);
    return {Art::inhalt, inhalt, {}};
}

Art art(const QString& pfad)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(pfad).constData(), &info) != 0)
        return errno == ENOENT ? Art::fehlt : Art::fehler;
    return S_ISREG(info.st_mode) ? Art::inhalt : Art::keineDatei;
}

namespace {

// Writes a temporary file of our own beside `pfad` with `modus`, then `vorher()` decides
// whether it may go over the path (an empty text: yes).
template<typename Pruefung>
QString ueberSchreiben(const QString& pfad, const QByteArray& inhalt, mode_t modus, Pruefung vorher)
{
    const QFileInfo ziel(pfad);
    // Placed in the target's folder because rename() cannot cross file systems; mkostemp writes
    // the unique suffix over the X's in this buffer.
    QByteArray vorlage = QFile::encodeName(ziel.absolutePath() + QStringLiteral("/.") + ziel.fileName()) + ".XXXXXX";
    const int fd = ::mkostemp(vorlage.data(), O_CLOEXEC);
    if (fd < 0)
        return systemFehler(errno);
    const Deskriptor neu(fd);
    const auto aufgeben = [&vorlage](const QString& warum) {
        ::unlink(vorlage.constData());
        return warum;
    };
    // fchmod sets modus exactly, without the umask. fsync comes before the rename, so the path
    // does not come to name a file whose data has not been flushed. The error text is formed
    // before aufgeben unlinks, which could overwrite errno.
    if (::fchmod(fd, modus) != 0 || !allesSchreiben(fd, inhalt) || ::fsync(fd) != 0)
        return aufgeben(systemFehler(errno));
    if (const QString nein = vorher(); !nein.isEmpty())
        return aufgeben(nein);
    if (::rename(vorlage.constData(), QFile::encodeName(pfad).constData()) != 0)
        return aufgeben(systemFehler(errno));
    return {};
}

} // namespace

QString fremdErsetzen(const QString& pfad, const QByteArray& inhalt, int modus)
{
    return fremdErsetzen(
        pfad, inhalt, [] { return true; }, modus);
}

QString fremdErsetzen(const QString& pfad, const QByteArray& inhalt, const std::function<bool()>& nochGleich, int modus)
{
    const QString keineDatei = QStringLiteral("keine gewöhnliche Datei");
    // Turned away here already, before a temporary file is made.
    if (art(pfad) == Art::keineDatei)
        return keineDatei;
    // Checked again right before: rename(2) replaces a link itself, never its target, but
    // what someone else put there is theirs; and so is a change made since the caller read.
    return ueberSchreiben(pfad, inhalt, mode_t(modus), [&] {
        if (!nochGleich())
            return inzwischenGeaendert;
        return art(pfad) == Art::keineDatei ? keineDatei : QString();
    });
}

QString privatSchreiben(const QString& pfad, const QByteArray& inhalt)
{
    const QFileInfo info(pfad);
    // rename() would replace the link itself, so the link is resolved first.
    const QString ziel = info.isSymLink() ? info.symLinkTarget() : pfad;
    struct stat vorher { };
    // The mask drops the file type and keeps the rights: 0100644 & 07777 is 0644.
    const mode_t modus = ::stat(QFile::encodeName(ziel).constData(), &vorher) == 0 && S_ISREG(vorher.st_mode)
        ? (vorher.st_mode & 07777)
        : mode_t(S_IRUSR | S_IWUSR);
    return ueberSchreiben(ziel, inhalt, modus, [] { return QString(); });
}

bool privaterOrdner(const QString& pfad)
{
    const QString sauber = QDir::cleanPath(QDir(pfad).absolutePath());
    // Starts behind the leading slash: "/a/b" makes "/a" first, then "/a/b".
    qsizetype ab = 1;
    for (;;) {
        const qsizetype ende = sauber.indexOf(QLatin1Char('/'), ab);
        const QString teil = ende < 0 ? sauber : sauber.left(ende);
        if (::mkdir(QFile::encodeName(teil).constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (ende < 0)
            break;
        ab = ende + 1;
    }
    // EEXIST is also what mkdir reports for a plain file of that name, so this decides.
    return QFileInfo(sauber).isDir();
}

bool eigenerOrdner(const QString& pfad)
{
    const QByteArray name = QFile::encodeName(pfad);
    ::mkdir(name.constData(), S_IRWXU);
    // Judges what is there now, whether mkdir just made it or failed; lstat sees a link as a link,
    // which S_ISDIR then refuses.
    struct stat info { };
    return ::lstat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

int privatAnhaengen(const QString& pfad)
{
    return ::open(
        QFile::encodeName(pfad).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
}

bool vonBenutzer(qintptr socket, uid_t benutzer)
{
    ucred wer {};
    socklen_t laenge = sizeof(wer);
    // The kernel recorded these credentials when the connection was set up; the peer does not send
    // them.
    if (socket < 0 || ::getsockopt(int(socket), SOL_SOCKET, SO_PEERCRED, &wer, &laenge) != 0)
        return false;
    return wer.uid == benutzer;
}

bool vomSelbenBenutzer(qintptr socket)
{
    return vonBenutzer(socket, ::getuid());
}

bool privatMachen(const QString& pfad)
{
    const int ordner = ::open(QFile::encodeName(pfad).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (ordner < 0)
        return errno == ENOENT;
    const Deskriptor eigen(ordner);
    struct stat info { };
    if (::fstat(ordner, &info) != 0 || info.st_uid != ::getuid())
        return false;
    // Clears group and other bits and keeps the owner's: 0755 & 07700 is 0700.
    if ((info.st_mode & 077) != 0 && ::fchmod(ordner, info.st_mode & 07700) != 0)
        return false;
    // Its own descriptor: closedir() closes it, ours stays for openat().
    DIR* liste = ::fdopendir(::dup(ordner));
    if (!liste)
        return true;
    int gesehen = 0;
    while (const dirent* eintrag = ::readdir(liste)) {
        // More than any folder of ours holds: a folder filled by someone else is not walked.
        if (++gesehen > 10000)
            break;
        struct stat vorab { };
        // Passes over ".", "..", sub-folders, links and special files before anything is opened.
        if (::fstatat(ordner, eintrag->d_name, &vorab, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(vorab.st_mode))
            continue;
        // Opened, and checked again, so what is changed is what was looked at.
        const int datei = ::openat(ordner, eintrag->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (datei < 0)
            continue;
        const Deskriptor offen(datei);
        struct stat d { };
        if (::fstat(datei, &d) == 0 && S_ISREG(d.st_mode) && d.st_uid == ::getuid() && (d.st_mode & 077) != 0)
            ::fchmod(datei, d.st_mode & 07700);
    }
    ::closedir(liste);
    return true;
}

} // namespace Dateien
