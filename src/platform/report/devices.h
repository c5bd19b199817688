#pragma once
// Output devices. All of them draw the same generated pages (display lists): the screen, PNG and
// printers without CUPS through Qt's painter (paintPage), PDF through the engine's own writer
// (pdf/pdfwriter.h), whose file is also what a CUPS printer is sent, so a print and its saved PDF
// are one file.
//
// The exports stream: each page is drawn as soon as the generator has made it, and the pages an
// export generates itself are released once drawn, so memory does not grow with the report's
// length. Pages generated before the call stay with the generator; a generator whose pages were
// released already (by an earlier export) runs the report again.
#include "platform/report/page.h"
#include "platform/report/pdf/cupsjob.h"

#include <QString>
#include <QStringList>
#include <vector>

class QIODevice;
class QPainter;
class QPrinter;
class QWidget;

namespace esc {
class OutputFolder;
}

namespace esc::report {

class Generator;
class Report;

// Draws `page` with the painter's origin at the paper's top-left corner, at `dpi` device pixels
// per inch (the painter's device resolution). Texts are drawn as the layout shaped them, each
// glyph where the layout put it, at any resolution.
void paintPage(QPainter& painter, const Page& page, const std::vector<FontSpec>& fonts, double dpi);

// Writes every page to a PDF: page size and orientation of the report, title = the report's
// document name, creator "escala", the creation date; texts in embedded font subsets with Unicode
// maps. On a machine with more than one core the PDF is written by a second thread while the next
// pages are laid out. `resolution` is kept for callers: the PDF holds no device pixels. The file
// is written as an esc::OutputFile (output_file.h): complete or absent. A failed write, sync or
// rename raises esc::OutputError (the file's name and the system's reason); errors of generation
// propagate as they are, with the same clean-up.
void exportPdf(Generator& gen, const QString& fileName, int resolution = 1200);
// The same into an open device. Raises esc::Exception when a write fails; what was written is
// then incomplete and the caller discards it. An error of generation propagates as it is and the
// PDF is left unfinished (no page tree, no trailer): never a valid-looking file.
void exportPdf(Generator& gen, QIODevice& out, int resolution = 1200);
// Pages [fromPage, toPage] (1-based; toPage 0 = to the last page) as a PDF into `out`, by the
// same writer as exportPdf (the PDF of the pages a print sent).
void exportPdfPages(Generator& gen, QIODevice& out, int fromPage, int toPage = 0);

// Adds page i to `folder` as `namePattern.arg(i + 1)` (e.g. "page-%1.png") at `dpi`; the document
// name is the image's "Title". Returns the names added. The caller commits the folder, or drops it
// (nothing of it stays). A failed write raises esc::OutputError with the system's reason (the
// image encoder's own messages stay off standard error); a page too large for memory at `dpi`
// raises esc::Exception.
QStringList exportPng(Generator& gen, OutputFolder& folder, const QString& namePattern, int dpi = 150);
// The same into the folder of `pattern` (e.g. "/tmp/page-%1.png"), committed: every page's file,
// or none. Returns the files.
QStringList exportPng(Generator& gen, const QString& pattern, int dpi = 150);

// Prints pages [fromPage, toPage] (1-based; 0,0 = all) on an already set up printer; the
// printer's page layout is set from the report with zero margins and full-page drawing. A
// printer that prints to a PDF file gets the PDF exportPdf writes; a CUPS printer is sent that
// PDF (printPdf, with the printer's copies, collation and duplex); any other goes through Qt's
// painter. Returns false when the printer cannot be started. `sent`, when given, receives the
// PDF that left (to the file or to CUPS), byte for byte; it is left empty when the pages went
// through Qt's painter.
bool printPages(Generator& gen, QPrinter& printer, int fromPage = 0, int toPage = 0, QByteArray* sent = nullptr);

// Prints pages [fromPage, toPage] (1-based; 0,0 = all) on the CUPS destination `printer` (a
// queue, "queue/instance" or an IPP address): the PDF exportPdf writes is the job's document,
// streamed as it is made. Raises esc::Exception when CUPS refuses the job or a write fails; the
// job is then cancelled. The job's name is options.title, or the report's document name.
// `sent`, when given, receives the document's bytes as they leave.
void printPdf(Generator& gen, const QString& printer, pdf::PrintJobOptions options = {}, int fromPage = 0, int toPage = 0,
              QByteArray* sent = nullptr);

// Sets the printer's page layout, full-page mode and document name (the job's name) from the report.
void setupPrinter(QPrinter& printer, const Report& report);

// The report's print dialog over `printer` (already set up by setupPrinter): printer, page range,
// copies, print to file, when report.showPrintDialog (otherwise nothing is asked). False when the
// user cancelled; the range chosen in fromPage/toPage (1-based; 0,0 = every page). The dialog's
// "print to file" name is the document's name made a file name; the job keeps the document name.
bool askPrinter(QPrinter& printer, const Report& report, QWidget* dialogParent, int& fromPage, int& toPage);

// printPages, raising esc::Exception ("Não foi possível iniciar a impressão em ...") when the
// printer cannot be started.
void printPagesOrRaise(Generator& gen, QPrinter& printer, int fromPage = 0, int toPage = 0, QByteArray* sent = nullptr);

// Where a print went: the output file when printing to a file, else the printer's name.
QString printDestination(const QPrinter& printer);

// Prints the report: QPrintDialog (printer, page range, copies) when report.showPrintDialog;
// cancel prints nothing and returns false. The dialog's "print to file" name is the document's
// name made a file name (documentFileName) in the user's folder; the job keeps the document name.
bool printReport(Report& report, QWidget* dialogParent = nullptr);

// A file name (no folder, no extension) for a document named `name`: blanks folded, control
// characters and those a path or the usual file systems cannot hold ("/\\:*?\"<>|") turned into
// '-' ("Escala de Abate 15/12/2026" -> "Escala de Abate 15-12-2026").
QString documentFileName(const QString& name);

} // namespace esc::report
