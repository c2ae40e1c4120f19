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
    return url.port(url.scheme() == QStringLiteral("https") ? 443 : url.scheme() == QStringLiteral("http") ? 80 : -1);
}

} // namespace

bool Http::istSchluesselHeader(const QByteArray& name)
{
    static const QByteArrayList namen {"authorization", "x-api-key", "x-goog-api-key", "proxy-authorization"};
    return namen.contains(name.toLower());
}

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
    const QHostAddress ip(host);
    return !ip.isNull() && ip.isLoopback();
}

bool Http::gleicherUrsprung(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && standardPort(a) == standardPort(b);
}

QCoro::Task<std::expected<HttpAntwort, Fehler>> Http::post(
    HttpDienst dienst, QString pfad, HttpHeader header, QByteArray body)
{
    QUrl url = dienst.basis;
    url.setPath(
        url.path(QUrl::FullyEncoded).chopped(url.path().endsWith(QLatin1Char('/')) ? 1 : 0) + pfad, QUrl::TolerantMode);
    QNetworkRequest anfrage(url);
    anfrage.setTransferTimeout(static_cast<int>(dienst.zeitlimit.count()));
    const bool schluesselErlaubt = Http::schluesselErlaubt(url);
    bool mitSchluessel = false;
    for (const auto& [name, wert] : header) {
        if (!Http::istSchluesselHeader(name)) {
            anfrage.setRawHeader(name, wert);
        } else if (schluesselErlaubt) {
            anfrage.setRawHeader(name, wert);
            mitSchluessel = true;
        } else {
            qCWarning(lcNetz).noquote()
                << QStringLiteral("Kein Schlüssel an %1: weder HTTPS noch dieser Computer").arg(url.host());
        }
    }
    // Each redirect is looked at: a key stays within its origin, and nothing goes from
    // HTTPS to plain HTTP.
    anfrage.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);

    const auto abgebrochen
        = [] { return std::unexpected(Fehler(QStringLiteral("Die Anforderung wurde abgebrochen."))); };
    if (dienst.abbruch && dienst.abbruch->istAbgebrochen())
        co_return abgebrochen();
    QPointer<QNetworkReply> antwort = dienst.netz->post(anfrage, body);
    if (dienst.abbruch)
        QObject::connect(dienst.abbruch.get(), &HttpAbbruch::abgebrochen, antwort.get(), &QNetworkReply::abort);
    // Taken as it arrives, so the cap holds for what we keep: at most the cap plus the last
    // read, whatever the socket buffers let the server push.
    constexpr qint64 grenze = Http::maxAntwortBytes;
    auto empfangen = std::make_shared<QByteArray>();
    auto zuGross = std::make_shared<bool>(false);
    const auto zuViel = [reply = antwort.get(), zuGross] {
        if (std::exchange(*zuGross, true))
            return;
        reply->abort();
    };
    auto umleitungAbgelehnt = std::make_shared<int>(0); // the redirect's status
    QObject::connect(antwort.get(), &QNetworkReply::redirected, antwort.get(),
        [reply = antwort.get(), url, mitSchluessel, umleitungAbgelehnt](const QUrl& ziel) {
            const bool erlaubt = Http::gleicherUrsprung(url, ziel)
                || (!mitSchluessel
                    && !(url.scheme() == QStringLiteral("https") && ziel.scheme() != QStringLiteral("https")));
            if (erlaubt) {
                Q_EMIT reply->redirectAllowed();
                return;
            }
            qCWarning(lcNetz).noquote()
                << QStringLiteral("Umleitung von %1 nach %2 abgelehnt").arg(url.authority(), ziel.authority());
            *umleitungAbgelehnt = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (*umleitungAbgelehnt == 0)
                *umleitungAbgelehnt = 307;
            reply->abort();
        });
    auto zeitUm = std::make_shared<bool>(false);
    auto* gesamt = new QTimer(antwort.get());
    gesamt->setSingleShot(true);
    QObject::connect(gesamt, &QTimer::timeout, antwort.get(), [reply = antwort.get(), zeitUm] {
        *zeitUm = true;
        reply->abort();
    });
    gesamt->start(dienst.gesamtlimit);
    QObject::connect(antwort.get(), &QNetworkReply::metaDataChanged, antwort.get(), [reply = antwort.get(), zuViel] {
        const QVariant angekuendigt = reply->header(QNetworkRequest::ContentLengthHeader);
        if (angekuendigt.isValid() && angekuendigt.toLongLong() > grenze)
            zuViel();
    });
    QObject::connect(
        antwort.get(), &QNetworkReply::readyRead, antwort.get(), [reply = antwort.get(), empfangen, zuGross, zuViel] {
            if (*zuGross)
                return;
            const QByteArray neu = reply->readAll();
            empfangen->append(neu);
            if (empfangen->size() > grenze) {
                qCWarning(lcNetz).noquote() << QStringLiteral("Antwort nach %1 Bytes abgebrochen (zuletzt %2 Bytes)")
                                                   .arg(empfangen->size())
                                                   .arg(neu.size());
                empfangen->clear();
                zuViel();
            }
        });
    co_await antwort.get();
    if (!antwort || (dienst.abbruch && dienst.abbruch->istAbgebrochen())) {
        if (antwort)
            antwort->deleteLater();
        co_return abgebrochen();
    }
    antwort->deleteLater();
    if (*umleitungAbgelehnt)
        co_return HttpAntwort {*umleitungAbgelehnt, {}, true};
    if (*zeitUm)
        co_return std::unexpected(Fehler::keineVerbindung(QStringLiteral("Zeitüberschreitung bei der Anforderung.")));
    if (!*zuGross && antwort->isOpen()) {
        empfangen->append(antwort->readAll());
        if (empfangen->size() > grenze)
            *zuGross = true;
    }
    if (*zuGross)
        co_return std::unexpected(Fehler(QStringLiteral("Die Antwort des Servers war zu groß.")));

    const QVariant status = antwort->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors below 100 are the transport's: also after the head of an answer, whose body
    // then is incomplete.
    const bool transport = antwort->error() != QNetworkReply::NoError && antwort->error() < 100;
    if (!status.isValid() || transport)
        co_return std::unexpected(Fehler::keineVerbindung(transportFehler(antwort->error(), antwort->errorString())));
    co_return HttpAntwort {status.toInt(), std::move(*empfangen)};
}

QString Http::bodyText(const QByteArray& body, const QString& ersatz)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(body);
    return utf8.hasError() ? ersatz : text;
}

QString Http::gekuerzt(const QString& text)
{
    if (text.size() <= maxFehlerZeichen)
        return text;
    qsizetype ende = maxFehlerZeichen;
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
    for (qsizetype n = kopf; n > kopf - 4; --n) {
        const QString text = utf8(QByteArrayView(antwort.body).first(n));
        if (!utf8.hasError())
            return gekuerzt(text + QStringLiteral("…"));
        utf8.resetState();
    }
    return ersatz;
}
