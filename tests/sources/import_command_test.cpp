/*
 * Runs the import command end to end against a scripted dialog, an in-memory window and a real
 * store, with small KISS logs written to a temporary folder. A run asks the dialog for paths,
 * keeps the sorted choice in the store's List3 and hands the paths one by one to the command's
 * action, which fills the store or reports a failure. List3 outlives a run, so several tests run
 * the command more than once on the same store to see what a cancelled or refused choice leaves
 * behind.
 */
#include "sources/import_command.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "decoding/in_memory_main_window.h"
#include "support/files.h"
#include "support/frames.h"

namespace orventa {
namespace {

// Answers the open dialog with prepared choices and remembers the filters.
class ScriptedDialog : public OpenFileDialog {
  public:
    Choice ShowOpen(const QString& filter) override {
        filters.push_back(filter);
        // Each call uses up one prepared choice. Once the list is empty the dialog answers as
        // cancelled, so a test that prepares nothing tests cancelling.
        Choice next = choices.isEmpty() ? Choice{true, {}} : choices.takeFirst();
        return next;
    }
    QList<Choice> choices;
    QStringList filters;
};

class ImportCommandTest : public ::testing::Test {
  protected:
    QString Write(const QString& name, const QByteArray& content) {
        return testing::WriteFile(dir, name, content);
    }
    // The seed becomes the last digit of the seconds as well as the beacon's pattern: seed 2 gives
    // 09:00:02.000. It must stay within 0 to 9, since a second digit would make the timestamp 28
    // characters long instead of 27.
    QString Log(const QString& name, int seed) {
        return Write(name, testing::KissTextTimestamp(QByteArray("2021-02-03 09:00:0") +
                                                      QByteArray::number(seed) + ".000 UTC") +
                               testing::KissDataFrame(testing::PatternBeacon(seed)));
    }

    QTemporaryDir dir;
    RecordStore store;
    InMemoryMainWindow window;
    ScriptedDialog dialog;
};

TEST_F(ImportCommandTest, ReadsTheChosenFilesInSortedOrderIntoOneStore) {
    const QString b = Log(QStringLiteral("b.kss"), 2);
    const QString a = Log(QStringLiteral("A.kss"), 1);
    // Handed over with b first, so the order in List3 and in the slots can only come from sorting.
    dialog.choices = {{false, {b, a}}};

    const auto failures = RunImportCommand(store, window, dialog, KissImportCommand());

    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(dialog.filters, QStringList({QString::fromLatin1(kKissFilter)}));
    EXPECT_EQ(store.List3, QStringList({a, b}));
    ASSERT_EQ(store.RecordCount, 2);
    EXPECT_EQ(store.Slot(1).RxTime, QStringLiteral("2021-02-03 09:00:01.000 UTC"));
    EXPECT_EQ(store.Slot(2).RxTime, QStringLiteral("2021-02-03 09:00:02.000 UTC"));
    EXPECT_EQ(store.CurrentPath, b);
    EXPECT_EQ(window.statusText, b);
    EXPECT_EQ(window.pendingEventRuns, 2);  // once before each file
}

TEST_F(ImportCommandTest, CancellingReadsThePreviousChoiceAgain) {
    const QString a = Log(QStringLiteral("a.kss"), 1);
    const QString b = Log(QStringLiteral("b.kss"), 2);

    // Cancelled at the first import: nothing to read, the view is emptied.
    window.text1[5] = QStringLiteral("old");
    // No choice is prepared yet, so the dialog cancels, and List3 has no earlier choice to fall
    // back on.
    RunImportCommand(store, window, dialog, KissImportCommand());
    EXPECT_EQ(store.RecordCount, 0);
    EXPECT_TRUE(window.text1[5].isEmpty());

    // The first run takes both paths. The second is cancelled and falls back on List3, which still
    // holds them.
    dialog.choices = {{false, {a, b}}, {true, {}}};
    RunImportCommand(store, window, dialog, KissImportCommand());
    RunImportCommand(store, window, dialog, KissImportCommand());
    EXPECT_EQ(store.RecordCount, 2);  // both files read again, from slot 1
    EXPECT_EQ(store.List3, QStringList({a, b}));
}

TEST_F(ImportCommandTest, AChoiceTooLongForTheDialogIsRefusedWithAMessage) {
    const QString folder = dir.path();
    QStringList fits;
    QStringList tooMany;
    // Each name takes 1 + 20 characters of the dialog's text.
    for (int i = 0; i < 200; ++i) {
        const QString path =
            folder + QStringLiteral("/file_%1_padding.kss").arg(i, 3, 10, QChar('0'));
        tooMany << path;
        // The length grows with each path added, so the paths that fit are the first ones of the
        // long list, and one more would pass the limit.
        if (SelectionTextLength(tooMany) <= kSelectionTextLimit) {
            fits << path;
        }
    }
    ASSERT_LE(SelectionTextLength(fits), kSelectionTextLimit);
    ASSERT_GT(SelectionTextLength(tooMany), kSelectionTextLimit);
    // A single path counts in full. With several, the folder counts once and each name adds a
    // separator: 5 + (1 + 5) + (1 + 6) = 18.
    EXPECT_EQ(SelectionTextLength({QStringLiteral("/logs/a.kss")}), 11);
    EXPECT_EQ(SelectionTextLength({QStringLiteral("/logs/a.kss"), QStringLiteral("/logs/bb.kss")}),
              5 + 1 + 5 + 1 + 6);

    const QString kept = Log(QStringLiteral("kept.kss"), 1);
    // One choice for each of the three runs below: one that is read, one that is refused and one
    // just within the limit.
    dialog.choices = {{false, {kept}}, {false, tooMany}, {false, fits}};
    RunImportCommand(store, window, dialog, KissImportCommand());
    ASSERT_EQ(store.RecordCount, 1);

    RunImportCommand(store, window, dialog, KissImportCommand());
    EXPECT_EQ(window.messageBoxes,
              QStringList({QStringLiteral(": ") + QString::fromUtf8(kTooManyFilesMessage)}));
    EXPECT_EQ(store.RecordCount, 0);  // nothing read
    // A refused choice does not replace the remembered one, so a later cancel would still fall
    // back on kept.kss.
    EXPECT_EQ(store.List3, QStringList({kept}));

    RunImportCommand(store, window, dialog, KissImportCommand());
    EXPECT_EQ(window.messageBoxes.size(), 1);  // the longest that fits is taken
    // These files were never written, so only the accepted list is checked, not any records.
    EXPECT_EQ(store.List3.size(), fits.size());
}

TEST_F(ImportCommandTest, AFileThatEndsTheCommandStopsTheLoop) {
    int reads = 0;
    const ImportCommand failing{
        QStringLiteral("x|*"), PumpEvents::Never, false,
        [&](RecordStore&, MainWindowElements&, const QString& path, bool) -> FileOutcome {
            ++reads;
            // The first value is the reason for the failure, empty on success; the second, when
            // true, ends the command. Only /b sets both.
            return {path.endsWith(QStringLiteral("b")) ? QStringLiteral("broken") : QString(),
                    path.endsWith(QStringLiteral("b"))};
        }};
    dialog.choices = {{false, {QStringLiteral("/c"), QStringLiteral("/a"), QStringLiteral("/b")}}};
    const auto failures = RunImportCommand(store, window, dialog, failing);
    EXPECT_EQ(reads, 2);  // /a, then /b ends it; /c is never read
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].path, QStringLiteral("/b"));
    EXPECT_EQ(window.pendingEventRuns, 0);
}

TEST_F(ImportCommandTest, TellsTheActionWhetherThisCommandChoseThePaths) {
    // Every choice below holds one path, so each run adds exactly one entry.
    QList<bool> told;
    const auto recording = [&](bool forSatnogs) {
        return ImportCommand{QStringLiteral("x|*"), PumpEvents::Never, forSatnogs,
                             [&](RecordStore&, MainWindowElements&, const QString&, bool chosen) {
                                 told << chosen;
                                 return FileOutcome{};
                             }};
    };
    dialog.choices = {{false, {QStringLiteral("/k.kss")}},
                      {true, {}},
                      {false, {QStringLiteral("/s.csv")}},
                      {true, {}}};
    RunImportCommand(store, window, dialog, recording(false));  // chosen for KISS
    RunImportCommand(store, window, dialog, recording(true));   // cancelled: KISS's choice
    RunImportCommand(store, window, dialog, recording(true));   // chosen for SatNOGS
    RunImportCommand(store, window, dialog, recording(true));   // cancelled: its own choice
    // The flag tells whether the paths came from a choice made for the same kind of command, not
    // whether this run chose them. The second run reuses the KISS choice and gets false; the
    // fourth reuses the SatNOGS choice and gets true.
    EXPECT_EQ(told, QList<bool>({true, false, true, true}));
}

}  // namespace
}  // namespace orventa
