#include "config/conf_ini.h"

#include <QFile>
#include <QStringDecoder>

#include "decoding/main_window_elements.h"

namespace orventa {

namespace {

// Only the space character is trimmed, as the file format has always done:
// a tab is part of the key or value.
QString TrimSpaces(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == u' ') {
        ++first;
    }
    while (last > first && text.at(last - 1) == u' ') {
        --last;
    }
    return text.mid(first, last - first);
}

QString WithTrailingSlash(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// conf.ini is UTF-8, as every text file and file name on Linux; a file that
// is not valid UTF-8 was written as Latin-1. A leading byte-order mark is
// not part of the first line.
QString DecodeConfigText(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes = bytes.sliced(3);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        text = QString::fromLatin1(bytes);
    }
    return text;
}

// A port is a whole number from 1 to 65535 written with digits only.
std::optional<quint16> ParsePort(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
    }
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value < 1 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<quint16>(value);
}

// What the lines read so far have said, beyond the settings themselves: the
// port as written, shown in Label2 even when it is not a valid port.
struct ReaderState {
    QString portText;
};

void ShowServerAddress(const Settings& settings, const ReaderState& state,
                       MainWindowElements& window) {
    window.SetLabel2Caption(u'[' + settings.RemoteHost + u':' + state.portText + u']');
}

void ApplySetting(const QString& key, const QString& value, Settings& settings, ReaderState& state,
                  MainWindowElements& window) {
    if (key == u"IMAGE_PATH") {
        // The folder keeps the case it is written in, since Linux folder
        // names are case sensitive. An empty value keeps the folder chosen
        // before (the program's folder), rather than writing screenshots to
        // the current directory.
        if (!value.isEmpty()) {
            settings.ImageFolder = WithTrailingSlash(value);
        }
    } else if (key == u"TCP_SERVER") {
        settings.RemoteHost = value.toUpper();
        ShowServerAddress(settings, state, window);
    } else if (key == u"TCP_PORT") {
        // A later invalid line leaves no port, even after a valid one.
        settings.RemotePort = ParsePort(value);
        settings.ServerProblem =
            settings.RemotePort
                ? QString()
                : QStringLiteral("TCP_PORT \"%1\" is not a port number 1\u201365535").arg(value);
        state.portText = value;
        ShowServerAddress(settings, state, window);
    } else if (key == u"LOG_LIMIT_MB") {
        bool ok = false;
        const qlonglong megabytes = value.toLongLong(&ok);
        if (ok && megabytes >= 0) {
            settings.LogLimitMegabytes = megabytes;
            settings.LogLimitProblem.clear();
        } else {
            settings.LogLimitProblem =
                QStringLiteral("LOG_LIMIT_MB \"%1\" is not a number of MB; the limit stays %2 MB")
                    .arg(value)
                    .arg(settings.LogLimitMegabytes);
        }
    } else if (key == u"ARCHIVE") {
        settings.ArchiveText = value.isEmpty() ? QString() : value;
    } else if (key == u"SAME_BEACON_SECONDS") {
        settings.SameBeaconText = value.isEmpty() ? QString() : value;
    } else if (key == u"SCREENSHOT") {
        window.SetCommand1Visible(value.toUpper() == u"YES");
    } else if (key.startsWith(u"SIDS_")) {
        // Checked together once the file is read: forwarding needs all five.
        const QString text = value.isEmpty() ? QString() : value;
        SidsKeys& sids = settings.SidsKeyTexts;
        if (key == u"SIDS_URL") {
            sids.url = text;
        } else if (key == u"SIDS_CALLSIGN") {
            sids.callsign = text;
        } else if (key == u"SIDS_LATITUDE") {
            sids.latitude = text;
        } else if (key == u"SIDS_LONGITUDE") {
            sids.longitude = text;
        } else if (key == u"SIDS_NORAD_ID") {
            sids.noradId = text;
        }
    }
}

}  // namespace

void ApplyConfigText(const QByteArray& bytes, Settings& settings, MainWindowElements& window) {
    const QString text = DecodeConfigText(bytes);
    ReaderState state;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            end = text.size();
        }
        QStringView line = QStringView(text).sliced(start, end - start);
        start = end + 1;
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        if (line.isEmpty() || line.front() == u'#') {
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            continue;
        }
        const QString key = TrimSpaces(line.first(equals).toString()).toUpper();
        if (key.isEmpty()) {
            continue;
        }
        const QString value = TrimSpaces(line.sliced(equals + 1).toString());
        ApplySetting(key, value, settings, state, window);
    }
}

void ReadConfigFile(const QString& path, Settings& settings, MainWindowElements& window) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    ApplyConfigText(file.readAll(), settings, window);
}

}  // namespace orventa
