#pragma once

#include <QLoggingCategory>

// One category per feature, named velodikt.<feature>. Keys and secrets are never logged.
Q_DECLARE_LOGGING_CATEGORY(lcAudio)
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
Q_DECLARE_LOGGING_CATEGORY(lcHotkeys)
Q_DECLARE_LOGGING_CATEGORY(lcSchluesselbund)
Q_DECLARE_LOGGING_CATEGORY(lcLive)
Q_DECLARE_LOGGING_CATEGORY(lcUmschreiben)
Q_DECLARE_LOGGING_CATEGORY(lcVorlesen)
Q_DECLARE_LOGGING_CATEGORY(lcBesprechung)
Q_DECLARE_LOGGING_CATEGORY(lcKorrektur)
Q_DECLARE_LOGGING_CATEGORY(lcWortliste)
// Our own: the settings file, the application shell, texts going out to other programs,
// the HTTP client.
Q_DECLARE_LOGGING_CATEGORY(lcEinstellungen)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcAusgabe)
Q_DECLARE_LOGGING_CATEGORY(lcNetz)
