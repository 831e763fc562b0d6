#include "file_bytes.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace orventa {

QString ReadFileBytes(const QString& path, QByteArray& content) {
    content.clear();
    if (QFileInfo(path).isDir()) {
        return QStringLiteral("is a folder");
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return file.errorString();
    }
    // One read into a buffer of the file's size: growing a buffer while
    // reading would copy a large log several times.
    content.resize(file.size());
    const qint64 got = file.read(content.data(), content.size());
    content.resize(std::max<qint64>(got, 0));
    if (got == content.size() && !file.atEnd()) {
        content += file.readAll();  // the file grew since its size was taken
    }
    if (got < 0 || file.error() != QFileDevice::NoError) {
        const QString reason = file.errorString();
        content.clear();
        return reason;
    }
    return {};
}

}  // namespace orventa
