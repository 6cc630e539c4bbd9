#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace pw::ui {

inline QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string toUtf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// The string table entry as a QString.
QString qtString(int id);

} // namespace pw::ui
