#pragma once

#include <string>

class QWidget;

namespace pw::ui {

class MessageBoxes;

struct FolderAcceptance {
    bool accepted = false;
    std::string text; // what the picker's edit shows afterwards
};

// The folder picker's accept rules for the typed or browsed text:
// empty text stays without a message; one trailing '/' is dropped (never
// the one of "/" itself); an existing folder becomes its absolute form, is
// refused with message 200 when it is read-only and read-only folders are
// not allowed, else becomes the working folder and is accepted; anything
// else is refused with message 118.
FolderAcceptance acceptFolder(std::string text, bool allowReadOnly, MessageBoxes& messages,
                              QWidget* owner);

// A folder is read-only when its mode has no write bit or it cannot be
// written by this process.
bool isReadOnlyFolder(const std::string& folder);

} // namespace pw::ui
