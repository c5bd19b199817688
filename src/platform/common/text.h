#pragma once
// Small text rules shared by every layer: how a name or a value typed or read from a file is
// cleaned before it is used.
#include <QString>

namespace esc {

// True for a blank (any white space, U+0000..U+0020) or a control character.
bool isBlankOrControl(QChar c);

// `s` without the blanks and control characters around it (a trailing CR of a CRLF line, a tab,
// a no-break space); the characters inside are kept.
QString trimBlanksAndControls(const QString& s);

} // namespace esc
