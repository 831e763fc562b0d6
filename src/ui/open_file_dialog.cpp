/*
 * Turns a filter text with "|" between its parts into Qt name filters and runs the open dialog
 * with them. ShowOpen passes its filter through SetDialogFilters, which uses NameFilters.
 */
#include "open_file_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace orventa {

QStringList NameFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // Parts are read in pairs, so a last description without a pattern is dropped and an empty
    // text gives no filters. "Logs (*.log)|*.log;*.txt" becomes "Logs (*.log *.txt)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        QString patterns = parts[i + 1];
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        patterns.replace(u';', u' ');
        // The toolkit reads the patterns from the parentheses of the text.
        const qsizetype open = description.lastIndexOf(u'(');
        if (open >= 0) {
            description.truncate(open);
        }
        filters << description.trimmed() + QStringLiteral(" (") + patterns + u')';
    }
    return filters;
}

void SetDialogFilters(QFileDialog& dialog, const QString& filter) {
    const QStringList filters = NameFilters(filter);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) {
        dialog.selectNameFilter(filters.first());
    }
}

OpenFileDialog::Choice QtOpenFileDialog::ShowOpen(const QString& filter) {
    QFileDialog dialog(parent_);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    SetDialogFilters(dialog, filter);
    if (!lastFolder_.isEmpty()) {
        dialog.setDirectory(lastFolder_);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return {true, {}};
    }
    const QStringList paths = dialog.selectedFiles();
    // Only an accepted choice moves the remembered folder; a cancelled dialog leaves the next one
    // starting where it would have.
    if (!paths.isEmpty()) {
        lastFolder_ = QFileInfo(paths.first()).path();
    }
    return {false, paths};
}

}  // namespace orventa
