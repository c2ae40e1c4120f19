/*
 * Defines logging categories under their runtime names. With QtInfoMsg as the threshold, debug
 * messages stay silent by default while info and more severe ones pass; Qt's logging rules can
 * change that at run time, for example velodikt.audio.debug=true.
 */
#include "Log.h"

Q_LOGGING_CATEGORY(lcAudio, "velodikt.audio", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEngine, "velodikt.engine", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHotkeys, "velodikt.hotkeys", QtInfoMsg)
Q_LOGGING_CATEGORY(lcKeychain, "velodikt.keychain", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLive, "velodikt.live", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUmschreiben, "velodikt.umschreiben", QtInfoMsg)
Q_LOGGING_CATEGORY(lcVorlesen, "velodikt.vorlesen", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBesprechung, "velodikt.besprechung", QtInfoMsg)
Q_LOGGING_CATEGORY(lcKorrektur, "velodikt.korrektur", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWortliste, "velodikt.wortliste", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEinstellungen, "velodikt.einstellungen", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "velodikt.app", QtInfoMsg)
