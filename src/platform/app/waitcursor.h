#pragma once
// The busy (wait) cursor for as long as a scope runs: long work on the GUI thread (a database
// wait, a PDF made, an archive read) shows it, and it is gone however the scope is left.
#include <QApplication>

namespace esc::app {

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace esc::app
