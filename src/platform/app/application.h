#pragma once
// The library's application object: the host's QApplication when it has one, otherwise one of
// our own, created on first use and kept until releaseApplication(). Qt's own texts (standard
// buttons, the print dialog, context menus, the calendar) are put in Brazilian Portuguese.
#include <QString>

class QApplication;

namespace esc::app {

// Returns the process's QApplication, creating the library's own when none exists. When the
// process has no display (no DISPLAY / WAYLAND_DISPLAY and no QT_QPA_PLATFORM), the library's own
// object uses the "offscreen" platform so that the host process is never aborted.
// Raises esc::Exception when the process has a non-widget application object.
// Installs Qt's Brazilian Portuguese translation (qtbase_pt_BR) in our own object, and in a host's
// object when the host has installed no translation of Qt's texts of its own.
QApplication* ensureApplication();

// True while the library's translation of Qt's texts is installed.
bool qtTranslationInstalled();

// True while the application object is the library's own.
bool ownsApplication();

// Takes the library's translation of Qt's texts out again and destroys the library's own
// application object (the host's stays).
void releaseApplication();

// Title of the library's message boxes that belong to no window.
QString applicationTitle();
void setApplicationTitle(const QString& title);

} // namespace esc::app
