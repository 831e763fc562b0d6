#include "config/program_info.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace orventa {
namespace {

// A helper program is found beside the program (a build tree) first, then
// in the private folder of an installed tree, wherever that tree is.
TEST(HelperProgramTest, BesideTheProgramThenThePrivateFolderOfTheInstalledTree) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString bin = root.filePath(QStringLiteral("usr/bin"));
    const QString beside = bin + QStringLiteral("/nconvert");
    const QString installed = root.filePath(QStringLiteral("usr/libexec/orventa-telemetry/nconvert"));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("usr/libexec/orventa-telemetry"))));
    const auto make = [](const QString& path, bool executable) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (executable) {
            permissions |= QFileDevice::ExeOwner;
        }
        ASSERT_TRUE(file.setPermissions(permissions));
    };

    EXPECT_EQ(FindHelperProgram(bin, QStringLiteral("nconvert")), QString());
    make(installed, false);
    EXPECT_EQ(FindHelperProgram(bin, QStringLiteral("nconvert")), QString())
        << "a file that cannot be run is no helper";
    make(installed, true);
    EXPECT_EQ(FindHelperProgram(bin, QStringLiteral("nconvert")), installed);
    make(beside, true);
    EXPECT_EQ(FindHelperProgram(bin, QStringLiteral("nconvert")), beside);
}

TEST(HelperProgramTest, VersionTextNamesTheProgramItsVersionAndBuildDate) {
    const QStringList lines = VersionText(QStringLiteral("orventa-decode")).split(u'\n');
    ASSERT_EQ(lines.size(), 3);  // two lines, each ended
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^orventa-decode \\d+\\.\\d+(\\.\\d+)?$"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^built \\d{4}-\\d{2}-\\d{2}$"))
                    .match(lines[1])
                    .hasMatch())
        << lines[1].toStdString();
}

}  // namespace
}  // namespace orventa
