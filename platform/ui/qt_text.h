#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace pw::ui {

// The program's texts and the file system's names are bytes: UTF-8 where
// they are valid, and names from older systems (Latin-1 and other 8-bit
// encodings) hold bytes that are not. Between bytes and Qt text every byte
// that is not part of a valid UTF-8 sequence stands for itself as the code
// unit 0xDC00 + byte, which no valid text holds, so that a name shown in a
// widget and read back from it gives the same bytes. (Qt's own file-name
// conversions replace such bytes and cannot give them back.)
QString toQString(std::string_view text);

// The bytes of a text: UTF-8, with the bytes that toQString kept put back.
std::string toUtf8(const QString& text);

// The text with its lines breakable only at white space: a run of other
// characters (a path, say) is never cut, so that it shows whole on one
// line. The characters shown are the same.
QString breakOnlyAtBlanks(const QString& plain);

// The string table entry as a QString.
QString qtString(int id);

} // namespace pw::ui
