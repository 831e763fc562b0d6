#include "live_log.h"

#include <QDir>
#include <QFile>
#include <memory>

#include "kiss_framing.h"

namespace orventa {

namespace {

// Opens the file for appending, creating it when missing; empty text, or why not.
QString OpenForAppend(QFile& file) {
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return {};
    }
    return file.errorString();
}

// Empty text, or why the record and the frame could not both be written.
QString WriteEntry(QFile& file, RecordStore& store, const QString& utcTimestampText,
                   QByteArrayView frame) {
    const qint64 sizeBefore = file.size();
    const bool written = WriteKissTimestampFrame(file, store, utcTimestampText) &&
                         file.write(frame.data(), frame.size()) == frame.size() && file.flush();
    if (written) {
        return {};
    }
    const QString reason = file.errorString();
    file.resize(sizeBefore);  // no timestamp record without its frame
    return reason;
}

QString NotWrittenMessage(const QString& path, const QString& reason) {
    return path + QStringLiteral(" could not be written: ") + reason;
}

}  // namespace

LiveKissLog::LiveKissLog(const QString& folder, const QString& fallbackFolder)
    : folder_(folder), fallbackFolder_(fallbackFolder) {}

void LiveKissLog::SetFolder(const QString& folder) {
    folder_ = folder;
    usingFallback_ = false;
}

void LiveKissLog::SetFallbackFolder(const QString& folder) {
    fallbackFolder_ = folder;
    usingFallback_ = false;
}

QString LiveKissLog::FileName(const QString& utcTimestampText) {
    return utcTimestampText.left(10) + QStringLiteral("_orventa.kss");
}

LiveKissLog::Outcome LiveKissLog::Append(RecordStore& store, const QString& utcTimestampText,
                                         QByteArrayView frame) {
    const QString name = FileName(utcTimestampText);
    QString path = QDir(ActiveFolder()).filePath(name);
    auto file = std::make_unique<QFile>(path);
    QString reason = OpenForAppend(*file);
    QString notice;
    if (!reason.isEmpty() && !usingFallback_ && !fallbackFolder_.isEmpty()) {
        const QString fallbackPath = QDir(fallbackFolder_).filePath(name);
        auto fallback = std::make_unique<QFile>(fallbackPath);
        const QString fallbackReason = QDir().mkpath(fallbackFolder_)
                                           ? OpenForAppend(*fallback)
                                           : QStringLiteral("the folder cannot be created");
        if (!fallbackReason.isEmpty()) {
            return {false, path,
                    NotWrittenMessage(path, reason) + QStringLiteral(", nor ") + fallbackPath +
                        QStringLiteral(": ") + fallbackReason};
        }
        usingFallback_ = true;
        notice = QStringLiteral(" (") + folder_ +
                 QStringLiteral(" cannot be written: the log goes to ") + fallbackFolder_ + u')';
        path = fallbackPath;
        file = std::move(fallback);
        reason.clear();
    }
    if (reason.isEmpty()) {
        reason = WriteEntry(*file, store, utcTimestampText, frame);
    }
    if (!reason.isEmpty()) {
        return {false, path, NotWrittenMessage(path, reason)};
    }
    return {true, path,
            QString::number(frame.size()) + QStringLiteral(" bytes has been added to ") + path +
                notice};
}

}  // namespace orventa
