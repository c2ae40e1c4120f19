#pragma once

// Shared by the harnesses: a Qt application object for the parsers built on QObject, the
// input as bytes, and properties that abort (and so count as findings) when they fail.
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_PRUEFEN(bedingung)                                                                                        \
    do {                                                                                                               \
        if (!(bedingung)) {                                                                                            \
            std::fprintf(stderr, "Eigenschaft verletzt: %s (%s:%d)\n", #bedingung, __FILE__, __LINE__);                \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

inline QByteArray eingabe(const std::uint8_t* daten, std::size_t groesse)
{
    return QByteArray(reinterpret_cast<const char*>(daten), qsizetype(groesse));
}

// Once per process: the application object and a folder for inputs that must be files.
inline QTemporaryDir& fuzzOrdner()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        // Warnings about bad input are expected by the thousand.
        QLoggingCategory::setFilterRules(QStringLiteral("*.warning=false\n*.debug=false"));
        return new QCoreApplication(argc, argv);
    }();
    static QTemporaryDir ordner;
    (void)app;
    return ordner;
}

inline QString alsDatei(const QString& name, const QByteArray& inhalt)
{
    const QString pfad = fuzzOrdner().filePath(name);
    QFile datei(pfad);
    if (datei.open(QIODevice::WriteOnly | QIODevice::Truncate))
        datei.write(inhalt);
    return pfad;
}

// The input cut in two at the first NUL byte (the second part empty without one).
inline std::pair<QByteArray, QByteArray> zweiTeile(const QByteArray& eingabe)
{
    const qsizetype trenner = eingabe.indexOf('\0');
    if (trenner < 0)
        return {eingabe, {}};
    return {eingabe.left(trenner), eingabe.mid(trenner + 1)};
}
