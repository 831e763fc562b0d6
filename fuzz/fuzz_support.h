#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "decoding/record_store.h"

namespace orventa::fuzz {

// The fuzzer's bytes as a QByteArray that owns a copy, so that a read past
// the end of the input is a read past a heap block AddressSanitizer watches.
inline QByteArray Bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The record store is 8.5 MB: creating one per input would spend most of
// the time zeroing it. One store is kept and brought back, before each
// input, to the state of a program that has just started an import.
inline RecordStore& FreshStore() {
    static RecordStore store;
    store.Reset();
    store.FrameBytes = {};
    store.CurrentChannel = 0;
    store.CurrentRxTime.clear();
    store.CurrentPath.clear();
    return store;
}

// A property of the code under test that does not hold: a finding like a
// crash, with the reason on standard error.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

// A temporary folder's pattern for harnesses whose files are synced to the
// disk on every change: in memory (tmpfs) when the system has it, that
// costs nothing.
inline QString SyncedFolderPattern(const QString& harness) {
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return base + u'/' + harness + QStringLiteral("-XXXXXX");
}

// Writes the input to a file of that name, made anew: truncating a file
// and writing it again makes ext4 flush it to the disk on close, which
// would cost milliseconds an input.
inline void WriteInputFile(const QString& path, const QByteArray& bytes) {
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(bytes) != bytes.size()) {
        Fail("cannot write the input file");
    }
}

}  // namespace orventa::fuzz
