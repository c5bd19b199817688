/*
 * Picks one route per call: the printer first, then an attached screen device, and with neither a
 * plain Generator run over the whole report.
 */
#include "platform/report/printing.h"
#include "platform/report/devices.h"
#include "platform/report/generator.h"
#include "platform/report/model.h"

namespace esc::report {

void printToDevices(Report& report) {
    if (report.deviceType == DeviceType::Printer) {
        printReport(report);
        return;
    }
    if (ScreenDevice* screen = report.screen()) {
        screen->generate(report);
        return;
    }
    Generator generator(report);
    generator.generateAll();
}

} // namespace esc::report
