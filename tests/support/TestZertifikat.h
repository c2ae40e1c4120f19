/*
 * Runs openssl to make a self-signed certificate and key in a temporary folder, reads both into
 * memory and makes the certificate the default trust for the process's TLS connections. The trust
 * is set last, so a failure on the way leaves the default configuration as it was.
 */
#pragma once

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>
#include <optional>

// A certificate for 127.0.0.1, made by openssl for a local TLS stand-in of a service, and
// trusted by this process's clients as the system trusts the services' ones.
struct TestZertifikat {
    QSslCertificate zertifikat;
    QSslKey schluessel;

    // Nothing when openssl is missing or fails.
    static std::optional<TestZertifikat> machen()
    {
        // The folder and both PEM files are deleted on return; the parsed objects no longer need
        // them.
        const QTemporaryDir ordner;
        const QString key = ordner.filePath(QStringLiteral("key.pem"));
        const QString cert = ordner.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.setStandardErrorFile(QProcess::nullDevice());
        openssl.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // A missing openssl ends up here too, since waiting for a process that did not start
        // returns false.
        if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
            return std::nullopt;
        QFile kf(key), zf(cert);
        if (!kf.open(QIODevice::ReadOnly) || !zf.open(QIODevice::ReadOnly))
            return std::nullopt;
        TestZertifikat z {QSslCertificate(&zf, QSsl::Pem), QSslKey(&kf, QSsl::Rsa, QSsl::Pem)};
        if (z.zertifikat.isNull() || z.schluessel.isNull())
            return std::nullopt;
        QSslConfiguration kunde = QSslConfiguration::defaultConfiguration();
        // This replaces the list of authorities: connections using the default configuration then
        // accept this certificate and no system one.
        kunde.setCaCertificates({z.zertifikat});
        QSslConfiguration::setDefaultConfiguration(kunde);
        return z;
    }
};
