#pragma once

class QCompleter;
class QWidget;

namespace pw::ui {

// While the completion list of a window's edit shows, Return (unless the
// arrow keys moved to a row of the list) and a press on one of the window's
// buttons close the list and then do what they do with it closed, instead
// of only closing it.
void passWindowInputThrough(QCompleter& completer, QWidget& window);

} // namespace pw::ui
