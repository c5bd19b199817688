#pragma once
// Keys the library's windows share beyond Qt's own handling:
// - an open drop-down list keeps every key to itself (Escape closes the list alone, Enter picks
//   its row), so that no shortcut of the window behind it acts while it is open;
// - Shift+F10 and the Menu key open the context menu of the control that has the focus (or of the
//   window), placed at that control, as a right click would.
class QComboBox;
class QWidget;

namespace esc::app {

// While `combo`'s list is open, no shortcut of any window sees a key. Call again after the combo
// box gets another view.
void keepKeysInOpenList(QComboBox* combo);

// Shift+F10 and the Menu key in `window` send a keyboard context-menu event to the focused
// control, which passes it on to its parents as usual when it has no menu of its own. Nothing
// happens while a pop-up (a menu, an open list) is showing.
void installKeyboardContextMenu(QWidget* window);

} // namespace esc::app
