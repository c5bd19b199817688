#pragma once
// The forms the library creates: the report form of the entry point and the two search dialogs.
#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;

namespace escala {

// A new slaughter schedule report form (parentless; the library keeps track of it).
QWidget* createReportForm();

// F_PesquisaGlobal7 and F_PesquisaGlobal7Report.
void createSearchDialogs();
void releaseSearchDialogs() noexcept;

// Opens a search dialog over `sql` (developer aid). Returns the chosen values; false when cancelled.
bool openSearchDialog(const QString& sql, bool multiple, QStringList& values);

} // namespace escala
