/*
 * Turns outbox events into journal lines and back. ParseOutboxLine peels a line in layers: the
 * line end, then the checksum through JournalLineContent, then the event letter, the key and the
 * fields that letter allows. A mismatch in one of them gives nothing instead of a half-filled
 * event. OutboxLine builds the same layout in reverse, so a change to the fields of one has to be
 * made in the other. Nothing is kept between calls.
 */
#include "forwarding/outbox_line.h"

#include <QList>
#include <algorithm>

#include "journal/journal_file.h"

namespace orventa {

namespace {

constexpr qsizetype kKeyLength = 32;

// Upper-case digits are refused, so that a key has just one spelling: the outbox looks keys up as
// plain bytes.
bool IsKey(QByteArrayView text) {
    return text.size() == kKeyLength && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Splits at each single blank and keeps empty fields: "a  b" gives "a", "" and "b", so a doubled
// blank is not passed over. Even empty text gives one field, which is why ParseOutboxLine may read
// fields[0] without asking for the size. The views point into the text and live no longer than it.
QList<QByteArrayView> Fields(QByteArrayView text) {
    QList<QByteArrayView> fields;
    for (qsizetype at = 0;;) {
        const qsizetype blank = text.indexOf(' ', at);
        if (blank < 0) {
            fields.append(text.sliced(at));
            return fields;
        }
        fields.append(text.sliced(at, blank - at));
        at = blank + 1;
    }
}

}  // namespace

std::optional<OutboxEvent> ParseOutboxLine(QByteArrayView line) {
    if (!line.endsWith('\n')) {
        return std::nullopt;
    }
    const std::optional<QByteArrayView> checked = JournalLineContent(line.chopped(1));
    if (!checked || checked->size() < 2 || (*checked)[1] != ' ') {
        return std::nullopt;
    }
    const QList<QByteArrayView> fields = Fields(checked->sliced(2));
    if (!IsKey(fields[0])) {
        return std::nullopt;
    }
    OutboxEvent event;
    event.key = fields[0].toByteArray();
    // An empty destination is refused, since in an OutboxEvent it stands for every destination.
    const auto destination = [&](qsizetype index) {
        event.destination = JournalFieldText(fields[index]);
        return !event.destination.isEmpty();
    };
    switch ((*checked)[0]) {
        case 'Q': {
            // fromHex skips characters that are not hex digits, so they have to be ruled out
            // before it.
            if (fields.size() != 3 || !IsUpperHex(fields[2])) {
                return std::nullopt;
            }
            event.frame = ForwardFrame{QByteArray::fromHex(fields[2].toByteArray()),
                                       JournalFieldText(fields[1])};
            if (ForwardKey(event.frame) != event.key) {
                return std::nullopt;
            }
            return event;
        }
        case 'D':
            event.kind = OutboxEvent::Kind::Delivered;
            if (fields.size() == 1 || (fields.size() == 2 && destination(1))) {
                return event;
            }
            return std::nullopt;
        case 'R':
            event.kind = OutboxEvent::Kind::Rejected;
            if (fields.size() == 1) {
                return event;
            }
            if (fields.size() == 2) {  // an earlier version's: the reason only
                event.reason = JournalFieldText(fields[1]);
                return event;
            }
            if (fields.size() == 3 && destination(1)) {
                event.reason = JournalFieldText(fields[2]);
                return event;
            }
            return std::nullopt;
        case 'U':
            event.kind = OutboxEvent::Kind::PutBack;
            if (fields.size() == 2 && destination(1)) {
                return event;
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

QByteArray OutboxLine(const OutboxEvent& event) {
    QByteArray content;
    // Carries its own leading blank, so that an event without a destination leaves no empty field.
    const QByteArray destination =
        event.destination.isEmpty() ? QByteArray() : ' ' + JournalField(event.destination);
    switch (event.kind) {
        case OutboxEvent::Kind::Queued:
            content = "Q " + event.key + ' ' + JournalField(event.frame.timestamp) + ' ' +
                      event.frame.bytes.toHex().toUpper();
            break;
        case OutboxEvent::Kind::Delivered:
            content = "D " + event.key + destination;
            break;
        case OutboxEvent::Kind::Rejected: {
            QString reason = event.reason;
            if (reason.isEmpty() && !event.destination.isEmpty()) {
                reason = QStringLiteral("no reason given");
            }
            content = "R " + event.key + destination +
                      (reason.isEmpty() ? QByteArray() : ' ' + JournalField(reason));
            break;
        }
        // Needs a destination: ParseOutboxLine takes no U line without one.
        case OutboxEvent::Kind::PutBack:
            content = "U " + event.key + destination;
            break;
    }
    return JournalLine(content);
}

}  // namespace orventa
