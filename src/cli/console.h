#pragma once

#include <QString>
#include <cstdio>

namespace orventa {

// A line on standard error, behind the program's name.
void PrintError(const QString& text);
// Text on a stream as it stands, in the local encoding.
void Print(std::FILE* stream, const QString& text);

}  // namespace orventa
