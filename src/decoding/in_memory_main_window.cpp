/*
 * Implements the window calls that do more than store or return a member.
 */
#include "in_memory_main_window.h"

#include <algorithm>

namespace orventa {

InMemoryMainWindow::InMemoryMainWindow(DebugPane debugPane)
    : keepDebugLines(debugPane == DebugPane::Keep) {}

void InMemoryMainWindow::SetHScroll1Value(int value) {
    navigatorValue = std::clamp(value, 1, navigatorMax);
}

// Lowering the maximum from 10 to 4 pulls a value of 7 down to 4; raising it leaves the value
// alone.
void InMemoryMainWindow::SetHScroll1Max(int n) {
    navigatorMax = n;
    navigatorValue = std::min(navigatorValue, navigatorMax);
}

void InMemoryMainWindow::AppendDebugLine(const QString& text) {
    if (keepDebugLines) {
        debugText += text;
        debugText += QStringLiteral("\r\n");
    }
}

void InMemoryMainWindow::ShowChart(const ChartData& data) {
    chart = data;
    ++chartDraws;
}

std::int16_t InMemoryMainWindow::AsyncKeyState(int virtualKey) {
    // find adds no entry for an unset key. The stored answer is not reset by a query, so it
    // repeats until keyStates is changed.
    const auto it = keyStates.find(virtualKey);
    return it == keyStates.end() ? std::int16_t{0} : it->second;
}

void InMemoryMainWindow::ShowMessageBox(const QString& text, const QString& title) {
    messageBoxes.push_back(title + QStringLiteral(": ") + text);
}

}  // namespace orventa
