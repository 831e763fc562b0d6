/*
 * Writes test input into a temporary folder; a failed open or short write is recorded without
 * stopping, so the path still comes back.
 */
#include "files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace orventa::testing {

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    EXPECT_EQ(file.write(content), content.size()) << path.toStdString();
    return path;
}

}  // namespace orventa::testing
