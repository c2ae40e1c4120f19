#include "Http.h"

#include "platform/Log.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>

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

} // namespace

QCoro::Task<std::expected<HttpAntwort, Fehler>> Http::post(
    HttpDienst dienst, QString pfad, HttpHeader header, QByteArray body)
{
    QUrl url = dienst.basis;
    url.setPath(
        url.path(QUrl::FullyEncoded).chopped(url.path().endsWith(QLatin1Char('/')) ? 1 : 0) + pfad, QUrl::TolerantMode);
    QNetworkRequest anfrage(url);
    anfrage.setTransferTimeout(static_cast<int>(dienst.zeitlimit.count()));
    for (const auto& [name, wert] : header)
        anfrage.setRawHeader(name, wert);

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
