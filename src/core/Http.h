#pragma once

#include "platform/Fehler.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <expected>
#include <memory>
#include <utility>

class QNetworkAccessManager;

// Lets whoever started requests give them up: a request under way fails at once, a later
// one is never sent.
class HttpAbbruch final : public QObject {
    Q_OBJECT
public:
    void abbrechen()
    {
        if (std::exchange(m_abgebrochen, true))
            return;
        Q_EMIT abgebrochen();
    }
    bool istAbgebrochen() const { return m_abgebrochen; }

Q_SIGNALS:
    void abgebrochen();

private:
    bool m_abgebrochen = false;
};

namespace Http {
// More than any answer of the services (a spoken part is a few megabytes): a larger one
// is cut off, so a broken or hostile server cannot fill the memory: the client holds at
// most the limit plus one read, however fast the server sends.
inline constexpr qint64 maxAntwortBytes = 16 * 1024 * 1024;
} // namespace Http

// Where a cloud service lives, how long a request may stay silent and how long it may take
// in all (a server sending a byte now and then never falls silent).
struct HttpDienst {
    QNetworkAccessManager* netz = nullptr;
    QUrl basis; // scheme and host, e.g. https://api.openai.com
    std::chrono::milliseconds zeitlimit {60'000};
    std::shared_ptr<HttpAbbruch> abbruch {};
    std::chrono::milliseconds gesamtlimit {300'000};
};

struct HttpAntwort {
    int status = 0; // 0 when the answer was not HTTP
    QByteArray body;
    // The server sent a request that carried a key on to another address; nothing was sent
    // there. `status` is the redirect's.
    bool umleitungAbgelehnt = false;
};

using HttpHeader = QList<std::pair<QByteArray, QByteArray>>;

namespace Http {

// POSTs `body` to basis + pfad with these headers. A transport failure (no network,
// time-out, refused connection, an answer cut off) is the error, described in German and
// marked as no connection; a given-up request and an answer larger than maxAntwortBytes
// fail with their own texts.
// Keys go only where they were meant to: the headers that carry one (schluesselHeader) are
// left out towards an address that is neither HTTPS nor this computer, and a request that
// carries one follows a redirect only within its own origin (scheme, host, port).
QCoro::Task<std::expected<HttpAntwort, Fehler>> post(
    HttpDienst dienst, QString pfad, HttpHeader header, QByteArray body);

// Headers whose value is a key or a token (compared without regard to case).
bool istSchluesselHeader(const QByteArray& name);
// Whether a key may travel to this address: over HTTPS, or to this computer.
bool schluesselErlaubt(const QUrl& adresse);
// Same scheme, host and port (default ports filled in).
bool gleicherUrsprung(const QUrl& a, const QUrl& b);

// The body as UTF-8 text, or `ersatz` when it is not valid UTF-8.
QString bodyText(const QByteArray& body, const QString& ersatz);

// What a failed answer tells the user: the refused redirect, or the body as text, cut to
// `maxFehlerZeichen` characters (a server's error page must not fill the status, the log or
// a meeting file).
inline constexpr qsizetype maxFehlerZeichen = 300;
QString fehlerText(const HttpAntwort& antwort, const QString& ersatz);
QString gekuerzt(const QString& text);

} // namespace Http
