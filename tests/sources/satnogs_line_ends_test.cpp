// The SatNOGS import on disk: the repair of bare LF line ends, and files it cannot read.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <functional>

#include "satnogs_fixture.h"
#include "sources/import_command.h"
#include "sources/satnogs_import.h"
#include "support/file_size_limit.h"

namespace orventa {
namespace {

using namespace testing;  // the export's lines and the fixture

// The mode bits of a file, without the flags for the user running the test.
constexpr QFile::Permissions kOwnerGroupOther(0x7077);

struct LineEndCase {
    const char* name;
    QByteArray content;
    bool chosenByThisCommand;
    QByteArray onDisk;  // the file's bytes after the import
    QByteArray readAs;  // a text that reads the same without conversion
};

TEST_F(SatnogsImport, LfOnlyFileIsConvertedOnDiskOnlyWhenChosenForThisImport) {
    const QByteArray l1 = Line(1), l2 = Line(2), l3 = Line(3);
    const QByteArray lfOnly = Lines({l1, l2}, "\n");
    const QByteArray mixed = l1 + kCrLf + l2 + '\n' + l3;
    const QByteArray crOnly = Lines({l1, l2}, "\r");
    const LineEndCase cases[] = {
        {"LF only, chosen", lfOnly, true, Lines({l1, l2}, kCrLf), Lines({l1, l2}, kCrLf)},
        {"LF only, last line without LF, chosen", l1 + '\n' + l2, true, l1 + kCrLf + l2,
         l1 + kCrLf + l2},
        {"LF only, left from another import", lfOnly, false, lfOnly, Lines({l1, l2}, kCrLf)},
        {"a CR LF among LFs", mixed, true, mixed, mixed},
        {"CR only", crOnly, true, crOnly, crOnly},
        {"no line end at all", l1, true, l1, l1},
        {"empty", QByteArray(), true, QByteArray(), QByteArray()},
    };
    const QDateTime longAgo(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther;
    for (const LineEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("export.csv"));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
            ASSERT_TRUE(file.flush());
            ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }
        ASSERT_TRUE(QFile::setPermissions(path, permissions));

        Fresh();
        ReadSatnogsCsv(store, window, c.readAs);
        const QString expectedDebug = window.debugText;
        const QStringList expectedTimes = RxTimes(store);

        Fresh();
        const FileOutcome outcome = SatnogsFileAction(store, window, path, c.chosenByThisCommand);

        EXPECT_EQ(outcome.failure, QString());
        EXPECT_EQ(FileBytes(path), c.onDisk);
        EXPECT_EQ(QFileInfo(path).permissions() & kOwnerGroupOther, permissions);
        EXPECT_EQ(
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({QStringLiteral("export.csv")}));
        if (c.onDisk == c.content) {
            EXPECT_EQ(QFileInfo(path).lastModified(), longAgo);
        }
        EXPECT_EQ(window.debugText, expectedDebug);
        EXPECT_EQ(RxTimes(store), expectedTimes);
    }
}

TEST_F(SatnogsImport, UnreplaceableFileIsReported) {
    const QString missingFolder = dir.filePath(QStringLiteral("gone/export.csv"));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder.csv")));
    const QString folder = dir.filePath(QStringLiteral("folder.csv"));

    for (const QString& path : {missingFolder, folder}) {
        EXPECT_FALSE(ReplaceFileContent(path, "a\r\n").isEmpty()) << path.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(SatnogsImport, FailedConversionEndsTheCommandAtThatFile) {
    const QByteArray l1 = Line(1), l2 = Line(2), l3 = Line(3);
    const QString a = WriteFile(QStringLiteral("a.csv"), Lines({l1}, kCrLf));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("b")));
    const QString b = WriteFile(QStringLiteral("b/export.csv"), Lines({l2}, "\n"));
    const QString c = WriteFile(QStringLiteral("c.csv"), Lines({l3}, kCrLf));
    // The folder disappears between reading the file and writing it back.
    const ContentWriter vanishingFolder = [&](const QString& path, const QByteArray& content) {
        QDir(dir.filePath(QStringLiteral("b"))).removeRecursively();
        return ReplaceFileContent(path, content);
    };
    const PerFileAction action = [&](RecordStore& s, MainWindowElements& w, const QString& path,
                                     bool chosen) {
        return ReadSatnogsFile(s, w, path, chosen, vanishingFolder);
    };

    PrepareImport(store, window);
    const QList<FileFailure> failures =
        ImportFiles(store, window, {a, b, c}, PumpEvents::Never, action, true);

    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].path, b);
    EXPECT_FALSE(failures[0].reason.isEmpty());
    // The status line names the way the rewrite took: the folder was gone,
    // so no temporary file could be made beside the file.
    EXPECT_TRUE(failures[0].reason.startsWith(QStringLiteral("in place: ")))
        << failures[0].reason.toStdString();
    EXPECT_EQ(window.statusText,
              b + QStringLiteral(": cannot convert line ends ") + failures[0].reason);
    EXPECT_EQ(store.CurrentPath, b);
    // Only the first file was decoded; c was not read.
    EXPECT_EQ(window.debugText, CountLines(1, 1) + DebugLine(l1));
    ExpectRecordsOf({l1});
    EXPECT_EQ(FileBytes(c), Lines({l3}, kCrLf));
}

TEST_F(SatnogsImport, UnreadableFileCountsAsEmptyAndTheNextIsRead) {
    const QString missing = dir.filePath(QStringLiteral("a-missing.csv"));
    const QString b = WriteFile(QStringLiteral("b.csv"), Lines({Line(1)}, kCrLf));

    const QList<FileFailure> failures =
        ImportFiles(store, window, {missing, b}, PumpEvents::Never, SatnogsFileAction, true);

    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].path, missing);
    EXPECT_FALSE(failures[0].reason.isEmpty());
    // The status line names the file that could not be read, and why.
    EXPECT_EQ(window.statusText, missing + " could not be read: " + failures[0].reason);
    EXPECT_TRUE(window.messageBoxes.isEmpty());
    EXPECT_EQ(window.debugText, CountLines(-1, -1) + CountLines(1, 1) + DebugLine(Line(1)));
    ExpectRecordsOf({Line(1)});
}

// The names of the export in its folder: "export.csv", and with a second
// name "linked.csv", a hard link to it. Empty when the link fails.
QStringList NamesOfExport(const QTemporaryDir& folder, const QString& path, bool secondName) {
    QStringList names{QStringLiteral("export.csv")};
    if (secondName) {
        names << QStringLiteral("linked.csv");
        if (::link(QFile::encodeName(path).constData(),
                   QFile::encodeName(folder.filePath(names[1])).constData()) != 0) {
            return {};
        }
    }
    return names;
}

ino_t Inode(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_ino;
}

enum class ChildRun { Passed, Failed, NotBound };

// Runs check in a child process that the folder's permissions bind: as root
// (which they do not bind) the child becomes the user nobody first. NotBound
// when the child can still create a file in the folder or cannot read the
// file, or can write a file it should not.
ChildRun InChildBoundByPermissions(const QString& folder, const QString& file,
                                   const std::function<bool()>& check, bool fileUnwritable) {
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) {
            ::_exit(3);
        }
        QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("probe-XXXXXX")));
        if (probe.open() || !QFileInfo(file).isReadable() ||
            (fileUnwritable && QFileInfo(file).isWritable())) {
            ::_exit(3);
        }
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return ChildRun::Failed;
    }
    switch (WEXITSTATUS(status)) {
        case 0:
            return ChildRun::Passed;
        case 3:
            return ChildRun::NotBound;
        default:
            return ChildRun::Failed;
    }
}

enum class InPlaceOutcome {
    Converted,
    ReadAsConverted,  // a file its owner may not write: left as it was, no failure
    Failed,           // the file stays as it was and the status names the way taken
};

struct InPlaceCase {
    const char* name;
    bool secondName;      // a hard link beside the file
    bool readOnlyFolder;  // the folder takes no new file
    QFile::Permissions filePermissions;
    InPlaceOutcome outcome;
};

// A file with a second name would part from it if a new file took its
// place, and a folder the user cannot write takes no temporary file, while
// the file itself may be writable: both are rewritten in place.
TEST_F(SatnogsImport, FileThatCannotBeReplacedIsRewrittenInPlace) {
    const QByteArray lfOnly = Lines({Line(1), Line(2)}, "\n");
    const QByteArray converted = Lines({Line(1), Line(2)}, kCrLf);
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions everyoneWrites = QFile::ReadOwner | QFile::WriteOwner |
                                              QFile::ReadGroup | QFile::WriteGroup |
                                              QFile::ReadOther | QFile::WriteOther;
    const InPlaceCase cases[] = {
        {"second name", true, false, everyoneWrites, InPlaceOutcome::Converted},
        {"folder the user cannot write", false, true, everyoneWrites, InPlaceOutcome::Converted},
        {"neither folder nor file writable, even by its owner", false, true, readOnly,
         InPlaceOutcome::ReadAsConverted},
        // Only root can run a child that the file's permissions bind.
        {"neither folder nor file writable by the user, by its owner", false, true,
         readOnly | QFile::WriteOwner, InPlaceOutcome::Failed},
    };
    for (const InPlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = testing::WriteFile(folder, QStringLiteral("export.csv"), lfOnly);
        const QStringList names = NamesOfExport(folder, path, c.secondName);
        ASSERT_FALSE(names.isEmpty());
        const ino_t inode = Inode(path);
        ASSERT_TRUE(QFile::setPermissions(path, c.filePermissions));
        const QFile::Permissions folderOpen = QFile::ReadOwner | QFile::WriteOwner |
                                              QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
        const QFile::Permissions folderReadOnly =
            QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
        ASSERT_TRUE(
            QFile::setPermissions(folder.path(), c.readOnlyFolder ? folderReadOnly : folderOpen));

        Fresh();
        const auto run = [&] {
            const FileOutcome outcome = SatnogsFileAction(store, window, path, true);
            return c.outcome != InPlaceOutcome::Failed
                       ? outcome.failure.isEmpty()
                       : outcome.failureText.startsWith(
                             QStringLiteral(": cannot convert line ends in place: "));
        };
        ChildRun result = ChildRun::Failed;
        if (c.readOnlyFolder) {
            result = InChildBoundByPermissions(folder.path(), path, run,
                                               c.outcome == InPlaceOutcome::Failed);
        } else {
            result = run() ? ChildRun::Passed : ChildRun::Failed;
        }
        ASSERT_TRUE(QFile::setPermissions(folder.path(), folderOpen));
        if (result == ChildRun::NotBound) {
            GTEST_SKIP() << "no process here is kept from writing " << folder.path().toStdString();
        }

        EXPECT_EQ(result, ChildRun::Passed);
        EXPECT_EQ(FileBytes(path), c.outcome == InPlaceOutcome::Converted ? converted : lfOnly);
        EXPECT_EQ(Inode(path), inode);
        for (const QString& name : names) {
            EXPECT_EQ(FileBytes(folder.filePath(name)), FileBytes(path)) << name.toStdString();
        }
        EXPECT_EQ(
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            names);
    }
}

// The disk fills while the converted text is written: the export keeps its
// old text, no temporary file is left, and the status line names the way
// taken and why it failed.
TEST_F(SatnogsImport, FullDiskLeavesTheExportAsItWasAndSaysWhy) {
    const QByteArray lfOnly = Lines({Line(1), Line(2)}, "\n");
    struct Case {
        const char* name;
        bool secondName;  // a hard link: rewritten in place
        const char* way;
    };
    const Case cases[] = {
        {"through a temporary file", false, "through a temporary file: "},
        {"in place", true, "in place: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = testing::WriteFile(folder, QStringLiteral("export.csv"), lfOnly);
        const QStringList names = NamesOfExport(folder, path, c.secondName);
        ASSERT_FALSE(names.isEmpty());
        const ino_t inode = Inode(path);

        // Files may grow up to the export's size, not to that of its
        // converted text: the old text can be put back, the new one not
        // written.
        Fresh();
        const testing::LimitedRun run =
            testing::RunUnderFileSizeLimit(static_cast<rlim_t>(lfOnly.size()), [&] {
                ImportFiles(store, window, {path}, PumpEvents::Never, SatnogsFileAction, true);
                return window.statusText;
            });

        ASSERT_TRUE(run.ran);
        const QString prefix = path + QStringLiteral(": cannot convert line ends ") + c.way;
        EXPECT_TRUE(run.text.startsWith(prefix)) << run.text.toStdString();
        EXPECT_TRUE(run.text.contains(testing::FileTooLargeText())) << run.text.toStdString();
        EXPECT_EQ(FileBytes(path), lfOnly);
        EXPECT_EQ(Inode(path), inode);
        for (const QString& name : names) {
            EXPECT_EQ(FileBytes(folder.filePath(name)), lfOnly) << name.toStdString();
        }
        EXPECT_EQ(
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            names);
    }
}

struct FileIdentity {
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return {status.st_uid, status.st_gid, static_cast<mode_t>(status.st_mode & 07777)};
}

void PrintTo(const FileIdentity& id, std::ostream* out) {
    *out << "owner " << id.owner << ", group " << id.group << ", mode 0" << std::oct << id.mode
         << std::dec;
}

struct OwnerCase {
    const char* name;
    bool nobodysFile;  // owned by the user nobody (needs root)
    mode_t mode;
    bool converted;  // else read as converted and left as it was
};

// A conversion keeps the export's owner, group and mode, also when root
// converts another user's export; an export whose mode keeps even its owner
// from writing it is not rewritten at all.
TEST_F(SatnogsImport, ConversionKeepsOwnerGroupAndModeAndSparesReadOnlyExports) {
    const QByteArray lfOnly = Lines({Line(1), Line(2)}, "\n");
    const QByteArray converted = Lines({Line(1), Line(2)}, kCrLf);
    const OwnerCase cases[] = {
        {"the user's own, 0640", false, 0640, true},
        {"the user's own, read-only 0444", false, 0444, false},
        {"the user's own, 0464: the group may write, its owner not", false, 0464, false},
        {"nobody's, 0640", true, 0640, true},
        {"nobody's, 0604", true, 0604, true},
        {"nobody's, read-only 0444", true, 0444, false},
    };
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t nobodyUid = nobody != nullptr ? nobody->pw_uid : 65534;
    const gid_t nobodyGid = nobody != nullptr ? nobody->pw_gid : 65534;
    bool skipped = false;
    for (const OwnerCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.nobodysFile && ::geteuid() != 0) {
            skipped = true;  // only root can give a file away
            continue;
        }
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = testing::WriteFile(folder, QStringLiteral("export.csv"), lfOnly);
        const QByteArray encoded = QFile::encodeName(path);
        if (c.nobodysFile) {
            ASSERT_EQ(::chown(encoded.constData(), nobodyUid, nobodyGid), 0);
        }
        ASSERT_EQ(::chmod(encoded.constData(), c.mode), 0);
        const FileIdentity before = IdentityOf(path);

        Fresh();
        ReadSatnogsCsv(store, window, converted);
        const QStringList expectedTimes = RxTimes(store);

        Fresh();
        const FileOutcome outcome = SatnogsFileAction(store, window, path, true);

        EXPECT_EQ(outcome.failure, QString());
        EXPECT_EQ(FileBytes(path), c.converted ? converted : lfOnly);
        EXPECT_EQ(IdentityOf(path), before);
        EXPECT_EQ(RxTimes(store), expectedTimes);
        EXPECT_EQ(
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList({QStringLiteral("export.csv")}));
    }
    if (skipped) {
        GTEST_SKIP() << "another user's export needs root to be made";
    }
}

}  // namespace
}  // namespace orventa
