#pragma once

#include "outputs/csv_export.h"

class QWidget;

namespace orventa {

// The save dialog: proposes a path, asks before replacing a file.
class QtSaveFileDialog : public SaveFileDialog {
  public:
    explicit QtSaveFileDialog(QWidget* parent) : parent_(parent) {}
    std::optional<QString> AskSavePath(const QString& proposedPath, const QString& filter) override;

  private:
    QWidget* parent_;
};

}  // namespace orventa
