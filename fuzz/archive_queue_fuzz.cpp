// The archive's queue: any bytes as its journal, read as at a start of the
// program. What it keeps must read back the same, frames appended behind
// it must follow it, and frames noted as archived must stay gone.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "archive/archive_queue.h"
#include "fuzz_support.h"

using namespace orventa;

namespace {

bool Same(const QList<ArchiveFrame>& a, const QList<ArchiveFrame>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].bytes != b[i].bytes || a[i].rxTime != b[i].rxTime ||
            a[i].wholeSecond != b[i].wholeSecond || a[i].source != b[i].source ||
            a[i].station != b[i].station) {
            return false;
        }
    }
    return true;
}

QList<ArchiveFrame> Reopened(const QString& path, const char* what) {
    ArchiveQueue queue(path);
    if (!queue.Open().isEmpty()) {
        fuzz::Fail(what);
    }
    return queue.Pending();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir(fuzz::SyncedFolderPattern(QStringLiteral("archive_queue_fuzz")));
    static const QString path = QDir(dir.path()).filePath(QStringLiteral("archive-queue"));
    const QByteArray input = fuzz::Bytes(data, size);
    fuzz::WriteInputFile(path, input);

    ArchiveQueue queue(path);
    if (!queue.Open().isEmpty()) {
        fuzz::Fail("a journal in a writable folder could not be opened");
    }
    const QList<ArchiveFrame> kept = queue.Pending();
    if (!Same(Reopened(path, "the journal could not be opened again"), kept)) {
        fuzz::Fail("the journal read back differently");
    }

    // The input's bytes as a frame with texts made of them as well: every
    // field must come back as it went in.
    const ArchiveFrame odd{input.isEmpty() ? QByteArray(1, '\0') : input.left(300),
                           QString::fromUtf8(input.left(30)), (size & 1) != 0,
                           QStringLiteral("satnogs"), QString::fromUtf8(input.right(20))};
    if (!queue.Append({odd}).isEmpty()) {
        fuzz::Fail("a frame could not be appended");
    }
    QList<ArchiveFrame> expected = kept;
    expected.append(odd);
    if (!Same(queue.Pending(), expected) ||
        !Same(Reopened(path, "the journal could not be opened after an append"), expected)) {
        fuzz::Fail("an appended frame did not read back as it went in");
    }

    const qsizetype archived = (expected.size() + 1) / 2;
    if (!queue.Archived(archived).isEmpty()) {
        fuzz::Fail("archived frames could not be noted");
    }
    expected.remove(0, archived);
    if (!Same(Reopened(path, "the journal could not be opened after archiving"), expected)) {
        fuzz::Fail("frames noted as archived came back, or others went");
    }
    return 0;
}
