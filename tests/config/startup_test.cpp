#include "config/startup.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "config/recording_window.h"
#include "decoding/channel_catalogue.h"

namespace orventa {
namespace {

class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    void WriteConfIni(const QByteArray& bytes) {
        QFile file(dir_.filePath(QStringLiteral("conf.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QString Folder() const { return dir_.path(); }

    QTemporaryDir dir_;
    Settings settings_;
    RecordingWindow window_;
};

TEST_F(StartupTest, WritesTheChannelCatalogue) {
    RunStartup(Folder(), settings_, window_);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        EXPECT_EQ(window_.option1Caption[ch], QString::fromLatin1(Channel(ch).caption)) << ch;
        if (Channel(ch).unit[0] != '\0') {
            EXPECT_EQ(window_.label1Caption[ch], QString::fromLatin1(Channel(ch).unit)) << ch;
        }
    }
}

TEST_F(StartupTest, WithoutConfIniUsesTheDefaults) {
    settings_.RemoteHost = QStringLiteral("EARLIER");
    settings_.RemotePort = 1;
    RunStartup(Folder(), settings_, window_);
    EXPECT_EQ(settings_.ImageFolder, Folder() + u'/');
    EXPECT_TRUE(settings_.RemoteHost.isEmpty());
    EXPECT_FALSE(settings_.RemotePort.has_value());
    EXPECT_TRUE(window_.label2Writes.isEmpty());
    EXPECT_TRUE(window_.command1Visible);
    EXPECT_TRUE(window_.messageBoxes.isEmpty());
}

TEST_F(StartupTest, ReadsConfIniFromTheProgramFolderAfterSettingTheDefaultFolder) {
    const std::pair<QByteArray, QString> cases[] = {
        {"IMAGE_PATH=/data/Shots", "/data/Shots/"},
        {"IMAGE_PATH=", ""},  // the default: the program's folder
        {"TCP_SERVER=h", ""},
    };
    for (const auto& [text, folder] : cases) {
        SCOPED_TRACE(text.toStdString());
        WriteConfIni(text + "\r\nSCREENSHOT=NO\r\n");
        Settings settings;
        RecordingWindow window;
        RunStartup(Folder(), settings, window);
        EXPECT_EQ(settings.ImageFolder, folder.isEmpty() ? Folder() + u'/' : folder);
        EXPECT_FALSE(window.command1Visible);
    }
}

TEST_F(StartupTest, PortThatIsNotAPortIsNamedInTheStatusLine) {
    WriteConfIni("TCP_SERVER=radio\r\nTCP_PORT=80x\r\n");
    RunStartup(Folder(), settings_, window_);
    EXPECT_FALSE(settings_.RemotePort.has_value());
    EXPECT_EQ(window_.statusText, dir_.filePath(QStringLiteral("conf.ini")) +
                                      QStringLiteral(": TCP_PORT \"80x\" is not a port number "
                                                     "1\u201365535"));
}

TEST_F(StartupTest, ExampleConfIniConnectsToALocalServerAndShowsTheScreenshotButton) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORVENTA_EXAMPLE_CONF_INI),
                            dir_.filePath(QStringLiteral("conf.ini"))));
    RunStartup(Folder(), settings_, window_);
    EXPECT_EQ(settings_.ImageFolder, Folder() + u'/');
    EXPECT_EQ(settings_.RemoteHost, "LOCALHOST");
    EXPECT_EQ(settings_.RemotePort, 8001);
    EXPECT_EQ(window_.label2, "[LOCALHOST:8001]");
    EXPECT_TRUE(window_.command1Visible);
}

}  // namespace
}  // namespace orventa
