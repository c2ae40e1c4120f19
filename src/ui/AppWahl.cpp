/*
 * Builds a dialog with a sorted list of applications and returns while it is still open. The
 * choice comes back through signals: a double click or "Zuordnen" accepts the dialog, and
 * accepting calls the callback with the id stored in the row's user role and the row's text.
 */
#include "AppWahl.h"

#include "AppSymbol.h"

#include <QCollator>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

void AppWahl::oeffnen(QWidget* eltern, QList<AnwendungsEintrag> apps,
    std::function<void(const QString& id, const QString& name)> gewaehlt)
{
    auto* dialog = new QDialog(eltern);
    // The function returns before the dialog closes and keeps no pointer to it, so the dialog has
    // to delete itself.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Andere App wählen…"));
    auto* spalte = new QVBoxLayout(dialog);
    auto* liste = new QListWidget;
    liste->setAccessibleName(QStringLiteral("Programme"));
    QCollator vergleich;
    vergleich.setCaseSensitivity(Qt::CaseInsensitive);
    // The list came in by value, so sorting leaves the caller's order alone.
    std::sort(
        apps.begin(), apps.end(), [&](const auto& a, const auto& b) { return vergleich.compare(a.name, b.name) < 0; });
    for (const AnwendungsEintrag& a : apps) {
        auto* eintrag = new QListWidgetItem(AppSymbol::icon(a), a.name, liste);
        eintrag->setData(Qt::UserRole, a.id);
    }
    spalte->addWidget(liste);
    auto* knoepfe = new QDialogButtonBox;
    auto* zuordnen = knoepfe->addButton(QStringLiteral("Zuordnen"), QDialogButtonBox::AcceptRole);
    knoepfe->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    zuordnen->setEnabled(false);
    spalte->addWidget(knoepfe);
    // The button follows the current row, so it stays disabled while the list is empty.
    QObject::connect(liste, &QListWidget::currentItemChanged, zuordnen,
        [zuordnen](QListWidgetItem* aktuell) { zuordnen->setEnabled(aktuell); });
    QObject::connect(liste, &QListWidget::itemDoubleClicked, dialog, &QDialog::accept);
    QObject::connect(knoepfe, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(knoepfe, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::accepted, dialog, [liste, gewaehlt = std::move(gewaehlt)] {
        if (const QListWidgetItem* eintrag = liste->currentItem())
            gewaehlt(eintrag->data(Qt::UserRole).toString(), eintrag->text());
    });
    dialog->resize(420, 480);
    dialog->open();
}
