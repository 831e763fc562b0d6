#include "sources/file_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "support/file_size_limit.h"
#include "support/files.h"

namespace orventa {
namespace {

TEST(ReadFileBytes, ReadsFilesWholeAndSaysWhyNot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray large(300000, '\0');
    for (int i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>(i * 7);
    }
    const QString full = testing::WriteFile(dir, QStringLiteral("full.kss"), large);
    const QString empty = testing::WriteFile(dir, QStringLiteral("empty.kss"), QByteArray());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.kss")));

    // Over 1 MB a file is read into large pages, to its last byte.
    QByteArray larger(5 * 512 * 1024 + 7, '\0');
    for (int i = 0; i < larger.size(); ++i) {
        larger[i] = static_cast<char>(i * 11 + i / 4099);
    }
    const QString big = testing::WriteFile(dir, QStringLiteral("big.kss"), larger);

    FileContent content;
    EXPECT_EQ(ReadFileBytes(full, content), QString());
    EXPECT_EQ(content.bytes, large);
    EXPECT_EQ(ReadFileBytes(big, content), QString());
    EXPECT_EQ(content.bytes, larger);
    EXPECT_FALSE(content.mapping);
    EXPECT_EQ(ReadFileBytes(empty, content), QString());
    EXPECT_TRUE(content.bytes.isEmpty());
    EXPECT_EQ(ReadFileBytes(dir.filePath(QStringLiteral("folder.kss")), content),
              QStringLiteral("is a folder"));
    EXPECT_FALSE(ReadFileBytes(dir.filePath(QStringLiteral("missing.kss")), content).isEmpty());
    EXPECT_TRUE(content.bytes.isEmpty());
}

TEST(ReleaseMappedPages, BytesPassedStayReadableAndMemoryReadIsLeftAlone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Only a file too large to be read whole is mapped.
    const qsizetype size = kReadWholeLimit + 300000;
    QByteArray large(size, '\0');
    for (qsizetype i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>(i * 13 + 5);
    }
    FileContent mapped;
    ASSERT_EQ(ReadFileBytes(testing::WriteFile(dir, QStringLiteral("log.kss"), large), mapped),
              QString());
    ASSERT_TRUE(mapped.mapping);
    // Ranges inside a page, across pages, beyond the end, and the whole.
    for (const auto& [from, to] :
         {std::pair<qsizetype, qsizetype>{10, 20}, {1000, 250001}, {size - 50000, size + 600000},
          {0, size}}) {
        ReleaseMappedPages(mapped, from, to);
        EXPECT_EQ(mapped.bytes, large) << from << " to " << to;
    }
    // Bytes read into memory (a stream) are not a file's pages to give back.
    FileContent read;
    read.bytes = large;
    read.bytes.detach();
    ReleaseMappedPages(read, 0, read.bytes.size());
    EXPECT_EQ(read.bytes, large);
}

TEST(ReadFileBytes, FileThatMayNotBeReadSaysWhy) {
    // Permissions do not bind root: the read runs as nobody when the tests
    // run as root.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = testing::WriteFile(dir, QStringLiteral("locked.kss"), "\xC0\x00x\xC0");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    const testing::LimitedRun run = testing::RunUnderFileSizeLimit(
        RLIM_INFINITY,
        [&] {
            FileContent content;
            const QString reason = ReadFileBytes(path, content);
            return content.bytes.isEmpty() ? reason : QStringLiteral("read");
        },
        true);
    ASSERT_TRUE(run.ran);
    EXPECT_EQ(run.text, QString::fromLocal8Bit(std::strerror(EACCES)));
}

TEST(ReadFileBytes, ReadsAStreamToItsEnd) {
    // A FIFO has no size: its bytes count only once they have come.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("stream.kss"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray sent = QByteArray("\xC0\x00", 2) + QByteArray(200000, 'x') + "\xC0";
    std::thread writer([&] {
        QFile out(fifo);
        if (out.open(QIODevice::WriteOnly)) {
            for (qsizetype at = 0; at < sent.size(); at += 4096) {
                out.write(sent.mid(at, 4096));
                out.flush();
            }
        }
    });
    FileContent content;
    const QString reason = ReadFileBytes(fifo, content);
    writer.join();
    EXPECT_EQ(reason, QString());
    EXPECT_EQ(content.bytes, sent);
}

}  // namespace
}  // namespace orventa
