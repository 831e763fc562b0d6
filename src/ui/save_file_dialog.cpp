/*
 * Asks for one path to save to and returns it, or no value when the dialog is cancelled; it writes
 * nothing itself.
 */
#include "save_file_dialog.h"

#include <QFileDialog>

#include "open_file_dialog.h"

namespace orventa {

std::optional<QString> QtSaveFileDialog::AskSavePath(const QString& proposedPath,
                                                     const QString& filter) {
    QFileDialog dialog(parent_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    SetDialogFilters(dialog, filter);
    // Added to a name typed without an extension: "run7" comes back as "run7.csv".
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.selectFile(proposedPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first();
}

}  // namespace orventa
