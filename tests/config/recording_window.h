#pragma once

#include <QStringList>
#include <vector>

#include "decoding/in_memory_main_window.h"

namespace orventa {

// Keeps every Label2 caption and Command1 visibility written, in order, so
// that tests see the intermediate states and not only the last one.
class RecordingWindow : public InMemoryMainWindow {
  public:
    void SetLabel2Caption(const QString& text) override {
        label2Writes << text;
        InMemoryMainWindow::SetLabel2Caption(text);
    }
    void SetCommand1Visible(bool visible) override {
        command1Writes.push_back(visible);
        InMemoryMainWindow::SetCommand1Visible(visible);
    }

    QStringList label2Writes;
    std::vector<bool> command1Writes;
};

}  // namespace orventa
