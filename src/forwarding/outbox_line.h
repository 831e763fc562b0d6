#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

#include "forwarding/sids_request.h"

namespace orventa {

// One line of the outbox journal, each ending in "*" and the CRC-32 of the
// text before it (see journal/journal_file.h):
//
//   Q <key> <timestamp> <HEX>      a frame was queued
//   D <key> <destination>          the destination took it (2xx)
//   R <key> <destination> <reason> the destination rejected it, or its
//                                  delivery became unknown
//   U <key> <destination>          a rejected frame is to be sent again
//   D <key>, R <key> [<reason>]    lines of earlier versions without a
//                                  destination: they count for every one
//
// key: ForwardKey of the frame, 32 lower-case hex digits; timestamp,
// destination (the server's address) and reason: percent-encoded UTF-8
// (never a blank or a line end); HEX: the frame's bytes in upper-case hex.
struct OutboxEvent {
    enum class Kind { Queued, Delivered, Rejected, PutBack };
    Kind kind = Kind::Queued;
    QByteArray key;
    QString destination;  // empty: every destination (an earlier version's line)
    QString reason;       // Rejected only
    ForwardFrame frame;   // Queued only
};

// The event of a whole line with its "\n", or nothing when the line is
// damaged: a wrong checksum, a field too many or too few, a key that is not
// one or not the frame's, an unknown event.
std::optional<OutboxEvent> ParseOutboxLine(QByteArrayView line);

// The line of an event, "\n" included. A rejection with a destination always
// has a reason (a placeholder when none is given), since an earlier
// version's "R <key> <reason>" has two fields as well.
QByteArray OutboxLine(const OutboxEvent& event);

}  // namespace orventa
