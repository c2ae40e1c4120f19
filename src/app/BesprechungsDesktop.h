#pragma once

#include "meeting/Besprechung.h"

#include <QMessageBox>
#include <QPointer>

// The meeting's consent question as a message box in front of every window, files opened
// in their default application, and shown in the file manager over the session bus
// (org.freedesktop.FileManager1), or their folder opened where no file manager offers that.
class BesprechungsDesktop final : public QObject, public BesprechungsOberflaeche {
    Q_OBJECT
public:
    static const QString frage;
    static const QString startenKnopf;
    // What the question says below it.
    static QString hinweis(const Erkennungsweg& weg);

    QCoro::Task<bool> einverstanden(Erkennungsweg weg) override;
    void oeffnen(const QString& datei) override;
    void imOrdnerZeigen(const QString& datei) override;

    // The open consent question, if any (for tests).
    QMessageBox* offeneFrage() const { return m_frage; }

private:
    QPointer<QMessageBox> m_frage;
};
