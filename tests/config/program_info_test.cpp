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
    // A name no package installs, so that nothing outside the tree is found.
    const QString kName = QStringLiteral("orventa-helper-of-the-test");
    const QString beside = bin + u'/' + kName;
    const QString installed = root.filePath(QStringLiteral("usr/libexec/orventa-telemetry/")) + kName;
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

    // The helper folder beside the programs' folder makes it an installed
    // tree, whose folders are no place for the user's output.
    EXPECT_TRUE(IsInstalledTree(bin));
    EXPECT_EQ(DefaultOutputFolder(bin, QStringLiteral("/home/u/.local/share/x")),
              QStringLiteral("/home/u/.local/share/x"));
    EXPECT_FALSE(IsInstalledTree(root.path()));
    EXPECT_EQ(DefaultOutputFolder(root.path(), QStringLiteral("/home/u/.local/share/x")),
              root.path());

    EXPECT_EQ(FindHelperProgram(bin, kName), QString());
    make(installed, false);
    EXPECT_EQ(FindHelperProgram(bin, kName), QString())
        << "a file that cannot be run is no helper";
    make(installed, true);
    EXPECT_EQ(FindHelperProgram(bin, kName), installed);
    make(beside, true);
    EXPECT_EQ(FindHelperProgram(bin, kName), beside);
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
