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

// Where a cloud service lives and how long a request may stay silent.
struct HttpDienst {
    QNetworkAccessManager* netz = nullptr;
    QUrl basis; // scheme and host, e.g. https://api.openai.com
    std::chrono::milliseconds zeitlimit {60'000};
    std::shared_ptr<HttpAbbruch> abbruch {};
};

struct HttpAntwort {
    int status = 0; // 0 when the answer was not HTTP
    QByteArray body;
};

using HttpHeader = QList<std::pair<QByteArray, QByteArray>>;

namespace Http {

// POSTs `body` to basis + pfad with exactly these headers. A transport failure (no
// network, time-out, refused connection, an answer cut off) is the error, described in
// German and marked as no connection; a given-up request and an answer larger than
// maxAntwortBytes fail with their own texts.
QCoro::Task<std::expected<HttpAntwort, Fehler>> post(
    HttpDienst dienst, QString pfad, HttpHeader header, QByteArray body);

// The body as UTF-8 text, or `ersatz` when it is not valid UTF-8.
QString bodyText(const QByteArray& body, const QString& ersatz);

} // namespace Http
