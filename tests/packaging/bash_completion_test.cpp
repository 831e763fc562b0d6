// The bash completion of both programs as installed, run in bash with the
// bash-completion framework that loads it: the options of each program's
// help, and files of the right kind in a folder of the test's.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "packaging/installed_tree.h"
#include "support/qt_printers.h"

namespace orventa {
namespace {

const QString kFramework = QStringLiteral("/usr/share/bash-completion/bash_completion");

class BashCompletion : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!QFileInfo::exists(kFramework)) {
            GTEST_SKIP()
                << "bash-completion is not installed (scripts/install-deps.sh installs it)";
        }
        ASSERT_TRUE(folder.isValid());
        for (const char* name : {"a.kss", "b.CSV", "c.txt", "d.ini", "-e.kss", "with blank.csv"}) {
            QFile file(folder.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sub")));
    }

    // What completing the command line offers with the cursor at its end,
    // sorted, as COMPREPLY holds them. The words are split as bash splits
    // them: at blanks, and "=" a word of its own.
    QStringList Complete(const QString& line) {
        QStringList words;
        for (const QString& blankFree : line.split(u' ')) {
            const qsizetype equals = blankFree.indexOf(u'=');
            if (equals < 0) {
                words << blankFree;
            } else {
                words << blankFree.left(equals) << QStringLiteral("=") << blankFree.mid(equals + 1);
            }
        }
        QString array;
        for (const QString& word : words) {
            array += u'\'' + word + QStringLiteral("' ");
        }
        const QString program = words[0];
        const QString script =
            QStringLiteral(
                "source %1 || exit 1\n"
                "source %2 || exit 1\n"
                "cd \"$FOLDER\" || exit 1\n"
                "function=$(complete -p \"$PROGRAM\" | sed -E 's/.*-F ([^ ]+).*/\\1/')\n"
                "COMP_WORDS=(%3)\n"
                "COMP_CWORD=%4\n"
                "COMP_LINE=$LINE\n"
                "COMP_POINT=${#COMP_LINE}\n"
                "COMPREPLY=()\n"
                "\"$function\" \"$PROGRAM\" \"${COMP_WORDS[COMP_CWORD]}\" "
                "\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
                "[[ ${#COMPREPLY[@]} -eq 0 ]] || printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C "
                "sort\n")
                .arg(kFramework,
                     tree.Path(QStringLiteral("share/bash-completion/completions/") + program),
                     array)
                .arg(words.size() - 1);
        QProcess bash;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FOLDER"), folder.path());
        env.insert(QStringLiteral("LINE"), line);
        env.insert(QStringLiteral("PROGRAM"), program);
        bash.setProcessEnvironment(env);
        bash.start(QStringLiteral("bash"),
                   {QStringLiteral("--norc"), QStringLiteral("-c"), script});
        EXPECT_TRUE(bash.waitForFinished(30000));
        EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().constData();
        return QString::fromLocal8Bit(bash.readAllStandardOutput())
            .split(u'\n', Qt::SkipEmptyParts);
    }

    testing::InstalledTree tree;
    QTemporaryDir folder;
};

// The long options orventa-decode's help names, sorted.
QStringList HelpOptions() {
    QProcess decode;
    decode.start(QStringLiteral(ORVENTA_DECODE_PATH), {QStringLiteral("--help")});
    EXPECT_TRUE(decode.waitForFinished(30000));
    QStringList options;
    static const QRegularExpression option(QStringLiteral("^  (?:-\\w, )?(--[a-z-]+)"),
                                           QRegularExpression::MultilineOption);
    auto matches = option.globalMatch(QString::fromLocal8Bit(decode.readAllStandardOutput()));
    while (matches.hasNext()) {
        options << matches.next().captured(1);
    }
    options.sort();
    return options;
}

struct CompletionCase {
    const char* line;
    QStringList offered;
};

// Every long option of the help, --service and --output among them.
TEST_F(BashCompletion, OrventaDecodeOffersTheOptionsOfItsHelp) {
    const QStringList options = HelpOptions();
    EXPECT_TRUE(options.contains(QStringLiteral("--service")));
    EXPECT_TRUE(options.contains(QStringLiteral("--output")));
    EXPECT_GE(options.size(), 18);
    EXPECT_EQ(Complete(QStringLiteral("orventa-decode --")), options);
    EXPECT_EQ(Complete(QStringLiteral("orventa-decode --s")),
              QStringList({QStringLiteral("--service"), QStringLiteral("--station")}));
}

// Files of the kind each place takes: KISS logs and SatNOGS exports for
// FILE (any letter case, folders to go into), folders for --log-dir,
// .ini files for --config, any file for --output and --db, nothing for
// what the user writes (HOST:PORT, numbers).
TEST_F(BashCompletion, ArgumentsOfferFilesOfTheirKind) {
    const QStringList logs{QStringLiteral("-e.kss"), QStringLiteral("a.kss"),
                           QStringLiteral("b.CSV"), QStringLiteral("sub"),
                           QStringLiteral("with blank.csv")};
    const QStringList all{QStringLiteral("-e.kss"),        QStringLiteral("a.kss"),
                          QStringLiteral("b.CSV"),         QStringLiteral("c.txt"),
                          QStringLiteral("d.ini"),         QStringLiteral("sub"),
                          QStringLiteral("with blank.csv")};
    const QStringList ini{QStringLiteral("d.ini"), QStringLiteral("sub")};
    const CompletionCase cases[] = {
        {"orventa-decode ", logs},
        {"orventa-decode --display a.kss ", logs},
        {"orventa-decode a", {QStringLiteral("a.kss")}},
        {"orventa-decode --log-dir ", {QStringLiteral("sub")}},
        {"orventa-decode --config ", ini},
        {"orventa-decode --config=", ini},
        {"orventa-decode --output ", all},
        {"orventa-decode --db ", all},
        {"orventa-decode --live ", {}},
        {"orventa-decode --tlm ", {}},
        {"orventa-telemetry ", logs},
        {"orventa-telemetry -",
         {QStringLiteral("--"), QStringLiteral("--connect"), QStringLiteral("--help"),
          QStringLiteral("--paths"), QStringLiteral("--version"), QStringLiteral("-h")}},
        {"orventa-telemetry -- -", {QStringLiteral("-e.kss")}},
        {"orventa-telemetry --connect ", logs},
    };
    for (const CompletionCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Complete(QString::fromLatin1(c.line)), c.offered);
    }
}

}  // namespace
}  // namespace orventa
