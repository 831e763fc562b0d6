#include "live_log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <memory>

#include "kiss_framing.h"

namespace orventa {

namespace {

// Opens the file for appending, creating it and its folder when missing;
// empty text, or why not.
QString OpenForAppend(QFile& file, const QString& folder) {
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("the folder cannot be created");
    }
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return {};
    }
    return file.errorString();
}

// Empty text, or why no file can be created in the folder (created first
// when it is missing).
QString TryFolder(const QString& folder) {
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("the folder cannot be created");
    }
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".orventa-probe-XXXXXX")));
    return probe.open() ? QString() : probe.errorString();
}

QString FallbackNotice(const QString& folder, const QString& fallbackFolder) {
    return folder + QStringLiteral(" cannot be written: the log goes to ") + fallbackFolder;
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

QString LiveKissLog::PrepareFolder() {
    usingFallback_ = false;
    const QString reason = TryFolder(folder_);
    if (reason.isEmpty()) {
        return {};
    }
    if (fallbackFolder_.isEmpty()) {
        return folder_ + QStringLiteral(" cannot be written: ") + reason;
    }
    const QString fallbackReason = TryFolder(fallbackFolder_);
    if (!fallbackReason.isEmpty()) {
        return folder_ + QStringLiteral(" cannot be written: ") + reason +
               QStringLiteral(", nor ") + fallbackFolder_ + QStringLiteral(": ") + fallbackReason;
    }
    usingFallback_ = true;
    return FallbackNotice(folder_, fallbackFolder_);
}

LiveKissLog::Outcome LiveKissLog::Append(RecordStore& store, const QString& utcTimestampText,
                                         QByteArrayView frame) {
    const QString name = FileName(utcTimestampText);
    QString path = QDir(ActiveFolder()).filePath(name);
    auto file = std::make_unique<QFile>(path);
    QString reason = OpenForAppend(*file, ActiveFolder());
    QString notice;
    if (!reason.isEmpty() && !usingFallback_ && !fallbackFolder_.isEmpty()) {
        const QString fallbackPath = QDir(fallbackFolder_).filePath(name);
        auto fallback = std::make_unique<QFile>(fallbackPath);
        const QString fallbackReason = OpenForAppend(*fallback, fallbackFolder_);
        if (!fallbackReason.isEmpty()) {
            return {false, path,
                    NotWrittenMessage(path, reason) + QStringLiteral(", nor ") + fallbackPath +
                        QStringLiteral(": ") + fallbackReason};
        }
        usingFallback_ = true;
        notice = FallbackNotice(folder_, fallbackFolder_);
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
    QString message =
        QString::number(frame.size()) + QStringLiteral(" bytes has been added to ") + path;
    if (!notice.isEmpty()) {
        message += QStringLiteral(" (") + notice + u')';
    }
    return {true, path, message, notice};
}

}  // namespace orventa
