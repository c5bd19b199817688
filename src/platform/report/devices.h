#pragma once
// Output devices. All of them draw generated pages with paintPage(), so what the screen shows,
// what a PDF holds and what the printer prints are the same display lists.
#include "platform/report/page.h"

#include <QString>
#include <QStringList>
#include <vector>

class QIODevice;
class QPainter;
class QPrinter;
class QWidget;

namespace esc::report {

class Generator;
class Report;

// Draws `page` with the painter's origin at the paper's top-left corner, at `dpi` device pixels
// per inch (the painter's device resolution; fonts are set in points for that resolution).
void paintPage(QPainter& painter, const Page& page, const std::vector<FontSpec>& fonts, double dpi);

// Writes every page (generating what is missing) to a PDF: page size and orientation of the
// report, title = the report's document name, font subsets embedded. Raises esc::Exception when
// the file cannot be written.
void exportPdf(Generator& gen, const QString& fileName, int resolution = 1200);
// The same into an open device; the caller checks the device's writes (QPdfWriter does not).
void exportPdf(Generator& gen, QIODevice* device, int resolution = 1200);

// Writes page i as `pattern.arg(i + 1)` (e.g. "/tmp/page-%1.png") at `dpi`. Returns the files.
QStringList exportPng(Generator& gen, const QString& pattern, int dpi = 150);

// Prints pages [fromPage, toPage] (1-based; 0,0 = all) on an already set up printer; the
// printer's page layout is set from the report with zero margins and full-page drawing.
// Returns false when the printer cannot be started.
bool printPages(Generator& gen, QPrinter& printer, int fromPage = 0, int toPage = 0);

// Sets the printer's page layout, full-page mode and document name from the report.
void setupPrinter(QPrinter& printer, const Report& report);

// Prints the report: QPrintDialog (printer, page range, copies) when report.showPrintDialog;
// cancel prints nothing and returns false.
bool printReport(Report& report, QWidget* dialogParent = nullptr);

} // namespace esc::report
