#pragma once

#include <QByteArray>
#include <QString>

class QTemporaryDir;

namespace orventa::testing {

// Writes content to the named file in dir and returns its path; a failed
// write fails the test.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content);

}  // namespace orventa::testing
