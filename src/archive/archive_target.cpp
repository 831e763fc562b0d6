#include "archive_target.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

namespace orventa {

namespace {

// The value as it may be shown: without a password, also where the URL is
// broken elsewhere or gives it as a parameter.
QString Shown(QString value) {
    static const QRegularExpression userPassword(QStringLiteral("(://[^/@:?#]*):[^/?#]*@"));
    static const QRegularExpression passwordParameter(QStringLiteral("([?&]password=)[^&#]*"),
                                                      QRegularExpression::CaseInsensitiveOption);
    value.replace(userPassword, QStringLiteral("\\1:…@"));
    value.replace(passwordParameter, QStringLiteral("\\1…"));
    return value;
}

}  // namespace

QString ArchiveTarget::Describe() const {
    if (kind == Kind::Sqlite) {
        return QStringLiteral("the SQLite file ") + path;
    }
    QString where = host.isEmpty() ? QStringLiteral("the local server") : host;
    if (port >= 0) {
        where += QStringLiteral(" port %1").arg(port);
    }
    return QStringLiteral("the PostgreSQL database %1%2 on %3")
        .arg(database.isEmpty() ? QStringLiteral("of the user") : database,
             user.isEmpty() ? QString() : QStringLiteral(" as ") + user, where);
}

QString DefaultArchivePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("orventa-telemetry/archive.sqlite"));
}

ArchiveSetting ParseArchiveSetting(const QString& value, const QString& defaultPath) {
    ArchiveSetting setting;
    std::optional<ArchiveTarget> fallback;
    if (!defaultPath.isEmpty()) {
        fallback.emplace();
        fallback->path = defaultPath;
    }
    const auto refuse = [&](const QString& why) {
        setting.target = fallback;
        setting.problem =
            QStringLiteral("ARCHIVE \"%1\" %2; the archive is %3")
                .arg(Shown(value), why, fallback ? fallback->Describe() : QStringLiteral("off"));
        return setting;
    };
    if (value.isEmpty()) {
        setting.target = fallback;
        return setting;
    }
    if (value.compare(QStringLiteral("off"), Qt::CaseInsensitive) == 0) {
        return setting;
    }
    if (value.startsWith(QStringLiteral("sqlite:"))) {
        QString path = value.mid(7);
        if (path.startsWith(QStringLiteral("~/"))) {
            path = QDir::home().filePath(path.mid(2));
        }
        if (path.isEmpty()) {
            return refuse(QStringLiteral("names no file"));
        }
        ArchiveTarget target;
        target.path = path;
        setting.target = target;
        return setting;
    }
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"postgresql" && url.scheme() != u"postgres")) {
        return refuse(QStringLiteral("is neither off, sqlite:PATH nor postgresql://…"));
    }
    if (!url.password().isEmpty() || QUrlQuery(url).hasQueryItem(QStringLiteral("password"))) {
        return refuse(QStringLiteral(
            "holds a password, which does not belong in conf.ini: put it in ~/.pgpass or "
            "PGPASSWORD"));
    }
    ArchiveTarget target;
    target.kind = ArchiveTarget::Kind::Postgresql;
    target.user = url.userName();
    target.host = url.host();
    target.port = url.port(-1);
    target.database = url.path().mid(1);
    const QUrlQuery query(url);
    for (const auto& [key, item] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == u"host") {
            target.host = item;
        } else if (key == u"port") {
            bool ok = false;
            target.port = item.toInt(&ok);
            if (!ok || target.port <= 0 || target.port > 65535) {
                return refuse(QStringLiteral("has a port that is no port"));
            }
        } else {
            return refuse(
                QStringLiteral("has the parameter %1, which the archive does not know").arg(key));
        }
    }
    if (target.database.contains(u'/')) {
        return refuse(QStringLiteral("names no database"));
    }
    setting.target = target;
    return setting;
}

}  // namespace orventa
