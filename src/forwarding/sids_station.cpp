/*
 * Checks the forwarding settings as text and builds a station from them only when all of them
 * hold. ParseSidsKeys first looks for keys that are not set, then passes each set value through
 * its own strict check, collecting a problem text for each failure instead of stopping at the
 * first. The station is assembled last, and relies on an empty problem list as proof that every
 * value was parsed.
 */
#include "sids_station.h"

#include <QRegularExpression>
#include <array>

namespace orventa {

namespace {

// Compares with the ASCII range because QChar::isDigit also accepts digits of other scripts.
bool IsAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// A null text counts as empty and fails, so the caller has to tell "not set" from "invalid"
// itself.
bool IsCallsign(const QString& text) {
    if (text.isEmpty() || text.size() > 20) {
        return false;
    }
    for (const QChar c : text) {
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        if (!letter && !IsAsciiDigit(c) && c != u'/' && c != u'-') {
            return false;
        }
    }
    return true;
}

// A plain decimal number: optional sign, digits, optionally "." and more
// digits. No blanks, exponent, "inf" or "nan", which toDouble would take.
std::optional<double> PlainDecimal(const QString& text) {
    qsizetype at = 0;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        ++at;
    }
    const qsizetype firstDigit = at;
    while (at < text.size() && IsAsciiDigit(text[at])) {
        ++at;
    }
    // At least one digit must precede the point: "-" and ".5" end here.
    if (at == firstDigit) {
        return std::nullopt;
    }
    if (at < text.size() && text[at] == u'.') {
        // Steps over the point first, so that "5." is caught below for having no fraction digits.
        const qsizetype firstFractionDigit = ++at;
        while (at < text.size() && IsAsciiDigit(text[at])) {
            ++at;
        }
        if (at == firstFractionDigit) {
            return std::nullopt;
        }
    }
    // Anything left over refuses the text: "1e3" stops at index 1 of 3, while "-12.5" reaches 5 of
    // 5.
    if (at != text.size()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);  // always the C locale
    return ok ? std::optional<double>(value) : std::nullopt;
}

// Both ends belong to the range, so "-90" and "90" pass for a limit of 90.
std::optional<double> InRange(const QString& text, double limit) {
    const std::optional<double> value = PlainDecimal(text);
    if (!value || *value < -limit || *value > limit) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> NoradId(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        if (!IsAsciiDigit(c)) {
            return std::nullopt;
        }
    }
    // Leading zeros do not count towards the nine digits.
    qsizetype first = 0;
    // Stops before the last character, so "000" keeps one "0", which the check for at least 1 then
    // refuses.
    while (first < text.size() - 1 && text[first] == u'0') {
        ++first;
    }
    if (text.size() - first > 9) {
        return std::nullopt;
    }
    // At most nine digits remain, so the value fits an int and toInt cannot overflow.
    const int value = text.mid(first).toInt();
    return value >= 1 ? std::optional<int>(value) : std::nullopt;
}

std::optional<QUrl> HttpUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    // QUrl gives the scheme in lower case.
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

QString Problem(const char* key, const QString& value, const char* what) {
    return QString::fromLatin1(key) + QStringLiteral(" \"") + value + QStringLiteral("\" ") +
           QString::fromLatin1(what);
}

}  // namespace

SidsStationResult ParseSidsKeys(const SidsKeys& keys) {
    const std::array<std::pair<const char*, const QString*>, 5> all{{
        {"SIDS_URL", &keys.url},
        {"SIDS_CALLSIGN", &keys.callsign},
        {"SIDS_LATITUDE", &keys.latitude},
        {"SIDS_LONGITUDE", &keys.longitude},
        {"SIDS_NORAD_ID", &keys.noradId},
    }};
    QStringList missing;
    for (const auto& [name, value] : all) {
        // Null means not set. A key set to an empty text is present, and is reported as invalid
        // further down.
        if (value->isNull()) {
            missing << QString::fromLatin1(name);
        }
    }
    SidsStationResult result;
    if (missing.size() == static_cast<qsizetype>(all.size())) {
        return result;
    }
    // No return here: the keys that are set are still checked, so one run reports missing and
    // invalid ones together.
    if (!missing.isEmpty()) {
        result.problems << QStringLiteral(
                               "forwarding needs SIDS_URL, SIDS_CALLSIGN, SIDS_LATITUDE, "
                               "SIDS_LONGITUDE and SIDS_NORAD_ID; missing: ") +
                               missing.join(QStringLiteral(", "));
    }

    QList<QUrl> urls;
    if (!keys.url.isNull()) {
        const QStringList texts =
            keys.url.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
        for (const QString& text : texts) {
            const std::optional<QUrl> url = HttpUrl(text);
            if (!url) {
                result.problems << Problem("SIDS_URL", text, "is not an http or https address");
            } else if (!urls.contains(*url)) {
                urls << *url;
            }
        }
        // An empty value, or one of separators only, yields no parts and skips the loop. Without
        // this problem text the list of servers could be empty when takeFirst is called.
        if (texts.isEmpty()) {
            result.problems << Problem("SIDS_URL", keys.url, "is not an http or https address");
        }
    }
    const bool callsignValid = IsCallsign(keys.callsign);
    if (!keys.callsign.isNull() && !callsignValid) {
        result.problems << Problem("SIDS_CALLSIGN", keys.callsign,
                                   "is not a callsign of 1 to 20 letters, digits, \"/\" and \"-\"");
    }
    std::optional<double> latitude;
    // The value is assigned inside the condition, after the null test: a missing key leaves it
    // unset and is not reported a second time as invalid.
    if (!keys.latitude.isNull() && !(latitude = InRange(keys.latitude, 90))) {
        result.problems << Problem("SIDS_LATITUDE", keys.latitude,
                                   "is not a latitude from -90 to 90");
    }
    std::optional<double> longitude;
    if (!keys.longitude.isNull() && !(longitude = InRange(keys.longitude, 180))) {
        result.problems << Problem("SIDS_LONGITUDE", keys.longitude,
                                   "is not a longitude from -180 to 180");
    }
    std::optional<int> noradId;
    if (!keys.noradId.isNull() && !(noradId = NoradId(keys.noradId))) {
        result.problems << Problem("SIDS_NORAD_ID", keys.noradId,
                                   "is not a NORAD ID from 1 to 999999999");
    }

    if (result.problems.isEmpty()) {
        // With no problems, the list holds at least one address and the three optionals are set.
        // The first address has to leave the list before the rest is stored as the further
        // servers, or it would appear twice in Urls().
        const QUrl first = urls.takeFirst();
        result.station = SidsStation{first, keys.callsign, *latitude, *longitude, *noradId, urls};
    }
    return result;
}

}  // namespace orventa
