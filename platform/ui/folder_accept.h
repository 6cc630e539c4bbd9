#pragma once

#include <string>

class QWidget;

namespace pw::ui {

class MessageBoxes;

struct FolderAcceptance {
    bool accepted = false;
    std::string text; // what the picker's edit shows afterwards
};

// The folder picker's accept rules for the typed or browsed text, a
// relative one taken inside base (the working folder when base is empty):
// empty text stays without a message; one trailing '/' is dropped (never
// the one of "/" itself); an existing folder becomes its absolute form, is
// refused with message 200 when it is read-only and read-only folders are
// not allowed, else becomes the working folder and is accepted; anything
// else is refused with message 118, which shows the text as it was given.
FolderAcceptance acceptFolder(std::string text, bool allowReadOnly, MessageBoxes& messages,
                              QWidget* owner, const std::string& base = {});

// A folder's name may start or end in blanks: the text as it stands when it
// names an existing folder (a relative one inside base, or inside the working
// folder when base is empty), else the text without the white space at its
// ends.
std::string folderTextAsTyped(const std::string& text, const std::string& base = {});

// A folder is read-only when its mode has no write bit or it cannot be
// written by this process.
bool isReadOnlyFolder(const std::string& folder);

} // namespace pw::ui
