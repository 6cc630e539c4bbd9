#pragma once

class QButtonGroup;

namespace pw::ui {

// Makes a group of radio buttons one stop of the Tab chain, at its chosen
// button (its first while none is chosen), as the system's dialogs have
// it: Tab into the group lands on the chosen button, so that Space there
// changes nothing, and the arrow keys move within the group. The stop
// follows the choice; buttons added later are placed by placeTabStop.
void keepTabStopOnChosenButton(QButtonGroup& group);
void placeTabStop(QButtonGroup& group);

} // namespace pw::ui
