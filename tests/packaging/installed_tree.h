#pragma once

// The files of packaging/systemd and packaging/completion installed from
// this build into a temporary prefix, by the install scripts CMake made of
// their CMakeLists.txt, as cmake --install would install them.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace orventa::testing {

class InstalledTree {
  public:
    InstalledTree() {
        EXPECT_TRUE(dir_.isValid());
        for (const char* folder : {"packaging/systemd", "packaging/completion"}) {
            QProcess cmake;
            cmake.setProcessChannelMode(QProcess::MergedChannels);
            cmake.start(QStringLiteral(ORVENTA_CMAKE),
                        {QStringLiteral("-DCMAKE_INSTALL_PREFIX=") + Prefix(), QStringLiteral("-P"),
                         QStringLiteral(ORVENTA_BUILD_DIR "/") + QString::fromLatin1(folder) +
                             QStringLiteral("/cmake_install.cmake")});
            EXPECT_TRUE(cmake.waitForFinished(60000));
            EXPECT_EQ(cmake.exitCode(), 0) << cmake.readAll().constData();
        }
    }

    // Where the tree was installed to: a folder of its own in the temporary
    // folder, so that whatever lands beside it was written outside it.
    QString Prefix() const { return dir_.filePath(QStringLiteral("prefix")); }
    QString Path(const QString& relative) const { return Prefix() + u'/' + relative; }

    // Every file under the temporary folder, relative to it.
    QStringList AllFiles() const {
        QStringList files;
        QDirIterator it(dir_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << QDir(dir_.path()).relativeFilePath(it.next());
        }
        files.sort();
        return files;
    }

  private:
    QTemporaryDir dir_;
};

}  // namespace orventa::testing
