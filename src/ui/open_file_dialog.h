#pragma once

#include <QStringList>

#include "sources/import_command.h"

class QFileDialog;
class QWidget;

namespace orventa {

// The filter text of the import commands ("Description|pattern|…") as the
// toolkit's name filters. "*.*" means every file, also one without a dot.
QStringList NameFilters(const QString& filter);

// Gives the dialog the filters of the filter text, the first one selected.
void SetDialogFilters(QFileDialog& dialog, const QString& filter);

// The import commands' open dialog: several files may be chosen, the first
// filter is selected, the file name starts empty.
class QtOpenFileDialog : public OpenFileDialog {
  public:
    explicit QtOpenFileDialog(QWidget* parent) : parent_(parent) {}
    Choice ShowOpen(const QString& filter) override;

  private:
    QWidget* parent_;
    QString lastFolder_;
};

}  // namespace orventa
