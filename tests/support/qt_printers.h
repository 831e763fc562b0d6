#pragma once

// Readable failure messages for the Qt types tests compare: texts as text,
// not as lists of QChar. Every test file of a program that compares these
// types includes this header, so that gtest picks the same printer in all.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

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
