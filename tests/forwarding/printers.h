/*
 * Prints Qt texts and frames in GoogleTest failures; PrintTo is found through the argument's
 * namespace, so the Qt overloads are global and the one for ForwardFrame is in orventa.
 */
#pragma once

// Readable failure messages for the Qt types these tests compare.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

#include "forwarding/sids_request.h"

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '[';
    for (const QString& text : texts) {
        *out << "\n  \"" << text.toStdString() << '"';
    }
    *out << ']';
}

namespace orventa {

// Hex keeps bytes such as NUL readable: 00 DB DC prints as 00dbdc.
inline void PrintTo(const ForwardFrame& frame, std::ostream* out) {
    *out << '{' << frame.timestamp.toStdString() << ' ' << frame.bytes.toHex().toStdString() << '}';
}

}  // namespace orventa
