// The forwarding outbox: any bytes as its journal, read as at a start of
// the program and compacted. Whatever it keeps must read back the same,
// undamaged, without another rewrite, and a delivery recorded afterwards
// must stick. The input's text
// also goes through SidsTimestamp, whose answer must be a real ISO time.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "forwarding/forward_outbox.h"
#include "forwarding/sids_request.h"
#include "fuzz_support.h"

using namespace orventa;

namespace {

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fuzz::Fail("the journal cannot be read back");
    }
    return file.readAll();
}

const QStringList kDestinations{QStringLiteral("http://a.example/"),
                                QStringLiteral("http://b.example/")};

void ExpectSame(const ForwardOutbox& a, const ForwardOutbox& b, const char* what) {
    for (int d = 0; d < kDestinations.size(); ++d) {
        if (a.Pending(d) != b.Pending(d) || a.DeliveredCount(d) != b.DeliveredCount(d) ||
            a.RejectedCount(d) != b.RejectedCount(d)) {
            fuzz::Fail(what);
        }
    }
}

void CheckTimestamp(const QByteArray& bytes) {
    if (bytes.size() > 40) {
        return;
    }
    const QString iso = SidsTimestamp(QString::fromLatin1(bytes));
    if (iso.isEmpty()) {
        return;
    }
    const QDateTime time = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (iso.size() != 24 || !time.isValid() || time.timeSpec() != Qt::UTC ||
        time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")) != iso) {
        fuzz::Fail("SidsTimestamp gave no ISO UTC time with milliseconds");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir(fuzz::SyncedFolderPattern(QStringLiteral("forward_outbox_fuzz")));
    static const QString path = QDir(dir.path()).filePath(QStringLiteral("outbox.journal"));
    const QByteArray input = fuzz::Bytes(data, size);
    CheckTimestamp(input);
    // The copies that damaged inputs leave beside the journal go again.
    QDir folder(dir.path());
    for (const QString& name : folder.entryList({QStringLiteral("outbox.journal.damaged-*")})) {
        folder.remove(name);
    }
    fuzz::WriteInputFile(path, input);

    ForwardOutbox first(path, kDestinations);
    if (!first.Sync().isEmpty() || !first.Error().isEmpty()) {
        fuzz::Fail("a journal in a writable folder could not be read and written");
    }
    first.TakeNotes();
    if (!first.Compact().isEmpty()) {
        fuzz::Fail("the journal could not be compacted");
    }
    const QByteArray kept = FileBytes(path);
    if (!kept.isEmpty() && !kept.endsWith('\n')) {
        fuzz::Fail("the journal does not end with a whole line after reading");
    }
    // The pending frames are distinct, and none of them has left.
    const QList<ForwardFrame> pending = first.Pending(0);
    if (first.Enqueue(pending).added != 0) {
        fuzz::Fail("a pending frame was queued again");
    }

    ForwardOutbox second(path, kDestinations);
    if (!second.Sync().isEmpty()) {
        fuzz::Fail("the journal could not be read a second time");
    }
    ExpectSame(first, second, "the journal read back differently");
    if (!second.TakeNotes().isEmpty()) {
        fuzz::Fail("a compacted journal was found damaged");
    }
    if (!second.Compact().isEmpty() || FileBytes(path) != kept) {
        fuzz::Fail("a journal already compacted was rewritten");
    }

    if (!pending.isEmpty()) {
        const ForwardFrame head = pending.front();
        if (!first.MarkDelivered(ForwardKey(head), 0)) {
            fuzz::Fail("the head of the outbox could not be marked delivered");
        }
        ForwardOutbox third(path, kDestinations);
        if (!third.Sync().isEmpty()) {
            fuzz::Fail("the journal could not be read after a delivery");
        }
        ExpectSame(first, third, "a delivery did not stick");
        if (third.Enqueue({head}).added != 0) {
            fuzz::Fail("a delivered frame was queued again");
        }
    }
    return 0;
}
