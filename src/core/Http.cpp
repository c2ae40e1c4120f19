/*
 * Sends one POST request and turns what comes back into an answer or an error text for the user.
 * anfrageBauen() decides which headers may go along; beobachten() then attaches watches for
 * redirects, total time and size. The watches record their finding in a shared Beobachtung before
 * aborting the reply, because an aborted reply alone does not tell why. post() waits for the end
 * and reads those findings in a fixed order before it looks at the reply's own error. The
 * remaining functions make short, readable texts from response bodies.
 */
#include "Http.h"

#include "platform/Log.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

namespace {

QString transportFehler(QNetworkReply::NetworkError fehler, const QString& qtText)
{
    switch (fehler) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Der Server hat die Verbindung abgelehnt.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Der Server wurde nicht gefunden – besteht eine Internetverbindung?");
    case QNetworkReply::TimeoutError:
    // Aborts by the watches or by the caller are answered in post() before this is asked, so a
    // cancelled operation arriving here is read as the transfer timeout.
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("Zeitüberschreitung bei der Anforderung.");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Der Server hat die Verbindung unerwartet beendet.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Eine sichere Verbindung zum Server ist nicht möglich.");
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("Keine Netzwerkverbindung.");
    default:
        return QStringLiteral("Netzwerkfehler: %1").arg(qtText);
    }
}

int standardPort(const QUrl& url)
{
    // Makes a written and an implied port equal: https without a port and https with 443 both give
    // 443. Other schemes without a port give -1.
    return url.port(url.scheme() == QStringLiteral("https") ? 443 : url.scheme() == QStringLiteral("http") ? 80 : -1);
}

} // namespace

bool Http::istSchluesselHeader(const QByteArray& name)
{
    static const QByteArrayList namen {"authorization", "x-api-key", "x-goog-api-key", "proxy-authorization"};
    // Header names are case-insensitive in HTTP, so "Authorization" must match too.
    return namen.contains(name.toLower());
}

// A key may travel over HTTPS to any host, over plain HTTP only to this computer.
bool Http::schluesselErlaubt(const QUrl& adresse)
{
    const QString schema = adresse.scheme().toLower();
    if (schema == QStringLiteral("https"))
        return true;
    if (schema != QStringLiteral("http"))
        return false;
    const QString host = adresse.host().toLower();
    if (host == QStringLiteral("localhost"))
        return true;
    // Parses numeric addresses only and looks up no names; a host name gives a null address and is
    // refused.
    const QHostAddress ip(host);
    return !ip.isNull() && ip.isLoopback();
}

bool Http::gleicherUrsprung(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && standardPort(a) == standardPort(b);
}

namespace {

struct Anfrage {
    QNetworkRequest request;
    bool mitSchluessel = false;
};

// The request to the service's path; a key only where it may go.
Anfrage anfrageBauen(const HttpDienst& dienst, const QString& pfad, const HttpHeader& header)
{
    QUrl url = dienst.basis;
    // One trailing slash of the base path is dropped, as pfad brings its own: "/v1/" and "/models"
    // give "/v1/models". The path is taken encoded and set in tolerant mode, so existing percent
    // escapes are not encoded a second time.
    url.setPath(
        url.path(QUrl::FullyEncoded).chopped(url.path().endsWith(QLatin1Char('/')) ? 1 : 0) + pfad, QUrl::TolerantMode);
    Anfrage a {QNetworkRequest(url)};
    // This limit counts time without any transfer; a server that keeps trickling bytes is stopped
    // by gesamtlimit instead.
    a.request.setTransferTimeout(static_cast<int>(dienst.zeitlimit.count()));
    const bool schluesselErlaubt = Http::schluesselErlaubt(url);
    for (const auto& [name, wert] : header) {
        if (!Http::istSchluesselHeader(name)) {
            a.request.setRawHeader(name, wert);
        } else if (schluesselErlaubt) {
            a.request.setRawHeader(name, wert);
            a.mitSchluessel = true;
        } else {
            // Only the header is left out. The request still goes, without its key.
            qCWarning(lcNetz).noquote()
                << QStringLiteral("Kein Schlüssel an %1: weder HTTPS noch dieser Computer").arg(url.host());
        }
    }
    // Each redirect is looked at: a key stays within its origin, and nothing goes from
    // HTTPS to plain HTTP.
    a.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    return a;
}

// What the watches on a reply found.
struct Beobachtung {
    // Filled while the reply runs and read by post() afterwards; shared ownership keeps it alive
    // for whichever lasts longer, the handlers or post().
    QByteArray empfangen;
    bool zuGross = false;
    int umleitungAbgelehnt = 0; // the refused redirect's status
    bool zeitUm = false;
};

constexpr qint64 grenze = Http::maxAntwortBytes;

void umleitungenPruefen(QNetworkReply* reply, const QUrl& url, bool mitSchluessel, std::shared_ptr<Beobachtung> b)
{
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, url, mitSchluessel, b](const QUrl& ziel) {
        // Each hop is compared with the first address, not the previous hop. With a key, even a
        // change from http to https on the same host is refused, as the scheme is part of the
        // origin. Without one, other hosts are fine unless the step leaves HTTPS.
        const bool erlaubt = Http::gleicherUrsprung(url, ziel)
            || (!mitSchluessel
                && !(url.scheme() == QStringLiteral("https") && ziel.scheme() != QStringLiteral("https")));
        if (erlaubt) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        qCWarning(lcNetz).noquote()
            << QStringLiteral("Umleitung von %1 nach %2 abgelehnt").arg(url.authority(), ziel.authority());
        b->umleitungAbgelehnt = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Zero means "no redirect refused" to post(), so a missing status is replaced by a
        // redirect code.
        if (b->umleitungAbgelehnt == 0)
            b->umleitungAbgelehnt = 307;
        reply->abort();
    });
}

// Taken as it arrives, so the cap holds for what we keep: at most the cap plus the last
// read, whatever the socket buffers let the server push.
void begrenzen(QNetworkReply* reply, std::shared_ptr<Beobachtung> b)
{
    const auto zuViel = [reply, b] {
        // The flag is set before abort(), so handlers that run during the abort already see it,
        // and a second call does nothing.
        if (std::exchange(b->zuGross, true))
            return;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, zuViel] {
        const QVariant angekuendigt = reply->header(QNetworkRequest::ContentLengthHeader);
        // Refuses an oversized body by its announced length, before it is read. The length may be
        // absent or wrong, so the received bytes are counted as well. A body of exactly the limit
        // passes.
        if (angekuendigt.isValid() && angekuendigt.toLongLong() > grenze)
            zuViel();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, b, zuViel] {
        if (b->zuGross)
            return;
        const QByteArray neu = reply->readAll();
        b->empfangen.append(neu);
        if (b->empfangen.size() > grenze) {
            qCWarning(lcNetz).noquote() << QStringLiteral("Antwort nach %1 Bytes abgebrochen (zuletzt %2 Bytes)")
                                               .arg(b->empfangen.size())
                                               .arg(neu.size());
            // Frees the memory at once; post() reports the size error without using the body.
            b->empfangen.clear();
            zuViel();
        }
    });
}

std::shared_ptr<Beobachtung> beobachten(
    QNetworkReply* reply, const QUrl& url, bool mitSchluessel, std::chrono::milliseconds gesamtlimit)
{
    auto b = std::make_shared<Beobachtung>();
    umleitungenPruefen(reply, url, mitSchluessel, b);
    // A child of the reply, so it cannot fire after the reply is gone. It runs once from the start
    // and is not reset by redirects or arriving data.
    auto* gesamt = new QTimer(reply);
    gesamt->setSingleShot(true);
    QObject::connect(gesamt, &QTimer::timeout, reply, [reply, b] {
        b->zeitUm = true;
        reply->abort();
    });
    gesamt->start(gesamtlimit);
    begrenzen(reply, b);
    return b;
}

} // namespace

QCoro::Task<std::expected<HttpAntwort, Fehler>> Http::post(
    HttpDienst dienst, QString pfad, HttpHeader header, QByteArray body)
{
    const Anfrage anfrage = anfrageBauen(dienst, pfad, header);
    const auto abgebrochen
        = [] { return std::unexpected(Fehler(QStringLiteral("Die Anforderung wurde abgebrochen."))); };
    // Cancelled before the start: nothing is sent.
    if (dienst.abbruch && dienst.abbruch->istAbgebrochen())
        co_return abgebrochen();
    // A QPointer, because the reply could be destroyed during the wait; it then reads as null and
    // counts as cancelled.
    QPointer<QNetworkReply> antwort = dienst.netz->post(anfrage.request, body);
    if (dienst.abbruch)
        QObject::connect(dienst.abbruch.get(), &HttpAbbruch::abgebrochen, antwort.get(), &QNetworkReply::abort);
    const std::shared_ptr<Beobachtung> b
        = beobachten(antwort.get(), anfrage.request.url(), anfrage.mitSchluessel, dienst.gesamtlimit);
    co_await antwort.get();
    // Checked before anything else: a cancelled reply also carries an error, which would otherwise
    // be reported as a timeout.
    if (!antwort || (dienst.abbruch && dienst.abbruch->istAbgebrochen())) {
        if (antwort)
            antwort->deleteLater();
        co_return abgebrochen();
    }
    // Deletion waits for the event loop, and there is no further suspension below, so the reply
    // can still be read.
    antwort->deleteLater();
    // Returned as an answer with the redirect's status, not as a connection error; fehlerText()
    // has its own wording for it.
    if (b->umleitungAbgelehnt)
        co_return HttpAntwort {b->umleitungAbgelehnt, {}, true};
    if (b->zeitUm)
        co_return std::unexpected(Fehler::keineVerbindung(QStringLiteral("Zeitüberschreitung bei der Anforderung.")));
    // Fetches what arrived without a further readyRead; earlier reads already took the rest out of
    // the reply. An aborted reply may be closed and is not read. The limit is checked again for
    // this last piece.
    if (!b->zuGross && antwort->isOpen()) {
        b->empfangen.append(antwort->readAll());
        if (b->empfangen.size() > grenze)
            b->zuGross = true;
    }
    if (b->zuGross)
        co_return std::unexpected(Fehler(QStringLiteral("Die Antwort des Servers war zu groß.")));

    const QVariant status = antwort->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors below 100 are the transport's: also after the head of an answer, whose body
    // then is incomplete.
    const bool transport = antwort->error() != QNetworkReply::NoError && antwort->error() < 100;
    // HTTP errors are not failures here: a 404 has a status and a Qt error above 100, so it is
    // returned below with its body.
    if (!status.isValid() || transport)
        co_return std::unexpected(Fehler::keineVerbindung(transportFehler(antwort->error(), antwort->errorString())));
    co_return HttpAntwort {status.toInt(), std::move(b->empfangen)};
}

QString Http::bodyText(const QByteArray& body, const QString& ersatz)
{
    // Stateless makes a character cut off at the end count as an error instead of being held back
    // for more input. One invalid byte is enough to give the replacement; an empty body gives an
    // empty text.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(body);
    return utf8.hasError() ? ersatz : text;
}

QString Http::gekuerzt(const QString& text)
{
    if (text.size() <= maxFehlerZeichen)
        return text;
    qsizetype ende = maxFehlerZeichen;
    // The limit counts UTF-16 units, and an emoji takes two. If the cut falls between them, the
    // first half is dropped too.
    if (text.at(ende - 1).isHighSurrogate())
        --ende;
    return text.left(ende) + QStringLiteral("…");
}

QString Http::fehlerText(const HttpAntwort& antwort, const QString& ersatz)
{
    if (antwort.umleitungAbgelehnt)
        return QStringLiteral("Umleitung auf eine andere Adresse abgelehnt");
    // Cut before decoding, so a huge error page is not decoded whole; a character cut in
    // half at the end is left out rather than making the whole text unreadable.
    const qsizetype kopf = maxFehlerZeichen * 4 + 4;
    if (antwort.body.size() <= kopf)
        return gekuerzt(bodyText(antwort.body, ersatz));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Tries up to four lengths, since at most three bytes of a cut character can be left at the
    // end. If two bytes of a three-byte "€" made it in, the first two tries fail and the third,
    // two bytes shorter, succeeds. Invalid bytes further in make all four fail.
    for (qsizetype n = kopf; n > kopf - 4; --n) {
        const QString text = utf8(QByteArrayView(antwort.body).first(n));
        if (!utf8.hasError())
            return gekuerzt(text + QStringLiteral("…"));
        // Clears the error, which would otherwise spoil the next, shorter try.
        utf8.resetState();
    }
    return ersatz;
}
