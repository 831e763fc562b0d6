/*
 * Turns the texts of two settings into checked values, and a PostgreSQL target into connect
 * options. ParseArchiveSetting tries the forms in turn: empty, off, sqlite: and a PostgreSQL URL.
 * A refused value yields the default archive, if there is one, and a problem text in which
 * passwords are masked. The parameters are checked while parsing, and PostgresConnectOptions
 * relies on that when it joins them.
 */
#include "archive_target.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace orventa {

namespace {

// The value as it may be shown: without a password, also where the URL is
// broken elsewhere, gives it as a parameter (password, sslpassword) or
// spells the parameter's name with escapes.
QString Shown(QString value) {
    // The last part runs to the final "@" before the path, so a password that itself contains "@"
    // is covered whole: "://ann:a@b@host" becomes "://ann:…@host".
    static const QRegularExpression userPassword(QStringLiteral("(://[^/@:?#]*):[^/?#]*@"));
    value.replace(userPassword, QStringLiteral("\\1:…@"));
    const qsizetype query = value.indexOf(u'?');
    if (query < 0) {
        return value;
    }
    QStringList items = value.mid(query + 1).split(u'&');
    for (QString& item : items) {
        // Without "=" this is -1, for which left() gives the whole item; the test below then
        // leaves the item as it is.
        const qsizetype equals = item.indexOf(u'=');
        // Decoded for the comparison only: "p%61ssword=x" is recognised and shown as
        // "p%61ssword=…".
        const QString key = QUrl::fromPercentEncoding(item.left(equals).toUtf8());
        if (equals >= 0 && key.contains(QStringLiteral("password"), Qt::CaseInsensitive)) {
            item = item.left(equals + 1) + QStringLiteral("…");
        }
    }
    return value.left(query + 1) + items.join(u'&');
}

// What a libpq connection parameter takes.
enum class Takes {
    Text,     // any text
    Number,   // a whole number, 0 or more
    Flag,     // 0 or 1
    Choice,   // one of the words in choices
    Address,  // numeric IP addresses, separated by commas
};

// A row with Takes::Choice must set choices, since Unfit splits it without a test for null.
struct Keyword {
    const char* name;
    Takes takes;
    const char* choices = nullptr;  // Choice: the words, separated by spaces
};

// The libpq keywords the archive passes on, beyond host, port, user and
// dbname. Left out: password and sslpassword (secrets), service (another
// file would name the server), client_encoding and replication (the driver
// relies on theirs), and those of libpq 16 and later, which older libraries
// refuse.
constexpr Keyword kKeywords[] = {
    {"hostaddr", Takes::Address},
    {"connect_timeout", Takes::Number},
    {"tcp_user_timeout", Takes::Number},
    {"keepalives", Takes::Flag},
    {"keepalives_idle", Takes::Number},
    {"keepalives_interval", Takes::Number},
    {"keepalives_count", Takes::Number},
    {"application_name", Takes::Text},
    {"options", Takes::Text},
    {"target_session_attrs", Takes::Choice,
     "any read-write read-only primary standby prefer-standby"},
    {"sslmode", Takes::Choice, "disable allow prefer require verify-ca verify-full"},
    {"sslrootcert", Takes::Text},
    {"sslcert", Takes::Text},
    {"sslkey", Takes::Text},
    {"sslcrl", Takes::Text},
    {"sslcrldir", Takes::Text},
    {"sslsni", Takes::Flag},
    {"sslcompression", Takes::Flag},
    {"ssl_min_protocol_version", Takes::Choice, "TLSv1 TLSv1.1 TLSv1.2 TLSv1.3"},
    {"ssl_max_protocol_version", Takes::Choice, "TLSv1 TLSv1.1 TLSv1.2 TLSv1.3"},
    {"channel_binding", Takes::Choice, "disable prefer require"},
    {"gssencmode", Takes::Choice, "disable prefer require"},
    {"krbsrvname", Takes::Text},
    {"requirepeer", Takes::Text},
    {"passfile", Takes::Text},
};

// Names must match exactly, case included. The pointer leads into the constant table and stays
// valid.
const Keyword* FindKeyword(const QString& name) {
    for (const Keyword& keyword : kKeywords) {
        if (name == QLatin1String(keyword.name)) {
            return &keyword;
        }
    }
    return nullptr;
}

// Empty when the keyword takes the value, else what it takes instead.
QString Unfit(const Keyword& keyword, const QString& value) {
    // Nine digits at most, so an accepted number fits a 32-bit int.
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,9}$"));
    static const QRegularExpression address(QStringLiteral("^[0-9A-Fa-f.:]+(,[0-9A-Fa-f.:]+)*$"));
    switch (keyword.takes) {
        case Takes::Text:
            return {};
        case Takes::Number:
            return number.match(value).hasMatch() ? QString()
                                                  : QStringLiteral("a whole number, 0 or more");
        case Takes::Flag:
            return value == u"0" || value == u"1" ? QString() : QStringLiteral("0 or 1");
        case Takes::Choice: {
            const QStringList choices = QString::fromLatin1(keyword.choices).split(u' ');
            return choices.contains(value)
                       ? QString()
                       : QStringLiteral("one of ") + choices.join(QStringLiteral(", "));
        }
        case Takes::Address:
            return address.match(value).hasMatch()
                       ? QString()
                       : QStringLiteral("numeric IP addresses, separated by commas");
    }
    return {};
}

// A value as libpq's connection string takes it: as it stands when it is
// one plain word, else in single quotes with \ and ' escaped.
QString ConninfoValue(const QString& value) {
    // Needs at least one character, so an empty value falls through and becomes '' in quotes.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.:/,+@~-]+$"));
    if (plain.match(value).hasMatch()) {
        return value;
    }
    QString quoted = value;
    // Backslashes come first. In the other order, the backslash put before a quote would itself be
    // doubled, and the quote would end the value early.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + quoted + u'\'';
}

}  // namespace

// With every part empty this reads "the PostgreSQL database of the user on the local server". The
// extra parameters are not mentioned.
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

// A result without a target means the archive is off. An empty defaultPath means there is nothing
// to fall back on, so an empty or refused value then turns it off too.
ArchiveSetting ParseArchiveSetting(const QString& value, const QString& defaultPath) {
    ArchiveSetting setting;
    std::optional<ArchiveTarget> fallback;
    if (!defaultPath.isEmpty()) {
        fallback.emplace();
        fallback->path = defaultPath;
    }
    // Each refusal returns through here, so that the fallback and the text naming it always agree.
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
    // Leaves both target and problem empty: off is a choice, not an error, and does not bring in
    // the default.
    if (value.compare(QStringLiteral("off"), Qt::CaseInsensitive) == 0) {
        return setting;
    }
    if (value.startsWith(QStringLiteral("sqlite:"))) {
        // Seven is the length of "sqlite:". Only a leading "~/" is expanded; "~ann/x" stays a
        // plain relative path.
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
    // Tested ahead of the parameter loop, which would refuse it merely as unknown, without saying
    // where a password belongs.
    if (!url.password().isEmpty() || QUrlQuery(url).hasQueryItem(QStringLiteral("password"))) {
        return refuse(QStringLiteral(
            "holds a password, which does not belong in conf.ini: put it in ~/.pgpass or "
            "PGPASSWORD"));
    }
    if (QUrlQuery(url).hasQueryItem(QStringLiteral("sslpassword"))) {
        return refuse(QStringLiteral(
            "holds the password of a key (sslpassword), which does not belong in conf.ini: "
            "use a key without a passphrase that only the station's user can read"));
    }
    ArchiveTarget target;
    target.kind = ArchiveTarget::Kind::Postgresql;
    target.user = url.userName();
    target.host = url.host();
    // -1 stands for no port given, which Describe tests for.
    target.port = url.port(-1);
    // Drops the leading slash: "/telemetry" becomes "telemetry", and an empty path stays empty.
    target.database = url.path().mid(1);
    const QUrlQuery query(url);
    QStringList given;
    for (const auto& [key, item] : query.queryItems(QUrl::FullyDecoded)) {
        if (given.contains(key)) {
            return refuse(QStringLiteral("gives the parameter %1 twice").arg(key));
        }
        given << key;
        if (key == u"host") {
            target.host = item;
        } else if (key == u"port") {
            bool ok = false;
            target.port = item.toInt(&ok);
            // Zero, 70000 and text that is no number all end here.
            if (!ok || target.port <= 0 || target.port > 65535) {
                return refuse(QStringLiteral("has a port that is no port"));
            }
        } else if (key == u"user") {
            target.user = item;
        } else if (key == u"dbname") {
            target.database = item;
        } else if (const Keyword* keyword = FindKeyword(key); keyword != nullptr) {
            if (item.isEmpty()) {
                return refuse(QStringLiteral("gives the parameter %1 no value").arg(key));
            }
            // The driver turns every ";" of its options into a space, and a
            // control character has no place in a connection string.
            for (const QChar c : item) {
                if (c == u';' || c.category() == QChar::Other_Control) {
                    return refuse(
                        QStringLiteral("has a character in the value of %1 that the connection "
                                       "cannot carry (%2)")
                            .arg(key, c == u';' ? QStringLiteral("\";\"")
                                                : QStringLiteral("a control character")));
                }
            }
            // Follows the character check on purpose: "$" in the patterns also matches before a
            // final line break, which has been refused by now.
            if (const QString takes = Unfit(*keyword, item); !takes.isEmpty()) {
                return refuse(
                    QStringLiteral("gives the parameter %1 the value \"%2\", where it takes %3")
                        .arg(key, item, takes));
            }
            target.parameters.append({key, item});
        } else {
            return refuse(
                QStringLiteral("has the parameter %1, which the archive does not know").arg(key));
        }
    }
    // A slash left over means the path had more than one part, as in "/a/b". Testing after the
    // loop covers a dbname parameter as well.
    if (target.database.contains(u'/')) {
        return refuse(QStringLiteral("names no database"));
    }
    // Set only once everything has passed, so a refusal never hands out a half-filled target.
    setting.target = target;
    return setting;
}

SameBeaconSetting ParseSameBeaconSetting(const QString& text) {
    constexpr double kLargestSeconds = 60;
    SameBeaconSetting setting;
    // Null means the setting is absent and keeps the initial seconds; a text that is empty but not
    // null is no number and is reported.
    if (text.isNull()) {
        return setting;
    }
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !(seconds >= 0 && seconds <= kLargestSeconds)) {
        setting.problem =
            QStringLiteral("SAME_BEACON_SECONDS \"%1\" is not a number of seconds from 0 to 60")
                .arg(text);
    } else {
        setting.seconds = seconds;
    }
    return setting;
}

// Gives only the extra parameters and the timeout, for example
// "connect_timeout=10;application_name='my logger'". Host, port, user and database are not in it.
QString PostgresConnectOptions(const ArchiveTarget& target) {
    QStringList options;
    bool timeout = false;
    for (const auto& [key, value] : target.parameters) {
        timeout = timeout || key == u"connect_timeout";
        options << key + u'=' + ConninfoValue(value);
    }
    if (!timeout) {
        // A server that does not answer is given up after 10 s: the writer
        // tries again later, and a program that reads says why.
        options.prepend(QStringLiteral("connect_timeout=10"));
    }
    // The separator is why the parser refuses a ";" inside a value: quoting would not protect it.
    return options.join(u';');
}

}  // namespace orventa
