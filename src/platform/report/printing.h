#pragma once
// Sending a report to its output: the screen device attached to it (the viewer) or the printer.
// The model holds the choice (Report::deviceType) and the screen attached; the work is here, with
// the devices.
namespace esc::report {

class Report;

// With deviceType Screen: generates into the attached screen device (the viewer), or lays the
// whole report out when none is attached; with Printer: printReport() (print dialog, then the
// printer). Errors of handlers and pipelines propagate.
void printToDevices(Report& report);

} // namespace esc::report
