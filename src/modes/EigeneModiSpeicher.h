#pragma once

#include "EigenerModus.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

class Schluesselbund;

// The user's custom modes, kept as one JSON array in the keyring item
// "velodikt-eigene-modi" on this computer only, and the one remembered as active.
class EigeneModiSpeicher : public QObject {
    Q_OBJECT

public:
    // The keyring must outlive the store.
    explicit EigeneModiSpeicher(const Schluesselbund& schluesselbund, QObject* parent = nullptr);

    // The list as this store last loaded or saved it, without asking anyone: the stored list
    // without invalid entries, at most 8, empty on any problem and until the first load.
    // What a push-to-talk key reads.
    QList<EigenerModus> bekannte() const { return m_bekannte; }
    // The active one of bekannte(): the remembered mode if it is still there, else the first.
    std::optional<EigenerModus> aktiver() const;
    // Loads the list and the remembered mode away from the GUI thread.
    QCoro::Task<> vorladen();
    // Whether the last load or save found the keyring locked.
    bool gesperrt() const { return m_gesperrt; }
    // Whether the known list is the stored one: a load succeeded (the item read, or not
    // there at all). Until then, and after any failed load, nothing is saved.
    bool vollstaendig() const { return !m_unvollstaendig; }

    // Whether the whole list may be stored.
    static bool istGueltig(const QList<EigenerModus>& liste);

    // Replaces the stored list, the keyring asked away from the calling thread; false (and
    // nothing written) when the list is not valid or the keyring refused, and when the known
    // list is not the stored one (not loaded yet, or the load failed): then the stored list is
    // read again instead.
    QCoro::Task<bool> sichern(QList<EigenerModus> liste);

private:
    struct Lesung;
    void uebernehmen(const Lesung& lesung);
    static QCoro::Task<> vorladenFuer(QPointer<EigeneModiSpeicher> self);
    static QCoro::Task<bool> sichernFuer(QPointer<EigeneModiSpeicher> self, QList<EigenerModus> liste);

    const Schluesselbund& m_schluesselbund;
    QList<EigenerModus> m_bekannte;
    std::optional<QUuid> m_gemerkt;
    // The known list is not the stored one (not loaded yet, the keyring locked, unreachable or
    // refusing, the stored data unreadable): a list built on it must not be written over the
    // user's modes.
    bool m_unvollstaendig = true;
    bool m_gesperrt = false;
};
