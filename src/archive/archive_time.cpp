#include "archive_time.h"

namespace orventa {

namespace {

// The range bound text completed with the given rest ("00:00:00.000" or
// "23:59:59.999") from where the text ends.
std::optional<QString> RangeBound(const QString& given, QStringView rest) {
    QString text = given.trimmed();
    if (text.size() > 10 && text[10] == u'T') {
        text[10] = u' ';
    }
    // The lengths of the forms: a day, then with minutes, seconds, milliseconds.
    if (text.size() != 10 && text.size() != 16 && text.size() != 19 && text.size() != 23) {
        return std::nullopt;
    }
    // The rest continues the text from the time of day on.
    const QString full =
        text + (text.size() == 10 ? u' ' + rest.toString() : rest.mid(text.size() - 11).toString());
    // A whole bound is a reception time with milliseconds.
    if (full.size() != 23 || !ParseReceptionTime(full)) {
        return std::nullopt;
    }
    return full;
}

}  // namespace

std::optional<QString> RangeStart(const QString& text) {
    return RangeBound(text, u"00:00:00.000");
}

std::optional<QString> RangeEnd(const QString& text) {
    return RangeBound(text, u"23:59:59.999");
}

}  // namespace orventa
