#include "platform/report/devices.h"
#include "platform/common/errors.h"
#include "platform/report/generator.h"
#include "platform/report/model.h"
#include "platform/report/textmeasure.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <optional>
#include <QPdfWriter>
#include <QFile>
#include <QPrintDialog>
#include <QPrinter>
#include <cmath>

namespace esc::report {

void paintPage(QPainter& p, const Page& page, const std::vector<FontSpec>& fonts, double dpi) {
    auto d = [dpi](Um u) { return toDevice(u, dpi); };
    auto rectF = [&](const UmRect& r) { return QRectF(d(r.x), d(r.y), d(r.w), d(r.h)); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);

    for (const RectOp& r : page.rects) {
        QRectF box = rectF(r.rect);
        if (r.fill)
            p.fillRect(box, QColor::fromRgba(r.fillColor));
        if (r.outline && r.penWidth > Um(0)) {
            const double w = d(r.penWidth);
            QPen pen(QColor::fromRgba(r.outlineColor), w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(box.adjusted(w / 2, w / 2, -w / 2, -w / 2));
        }
    }
    for (const ImageOp& im : page.images)
        p.drawImage(rectF(im.target), im.image);

    QPen linePen;
    linePen.setCapStyle(Qt::FlatCap);
    for (const LineOp& l : page.lines) {
        linePen.setColor(QColor::fromRgba(l.color));
        linePen.setWidthF(d(l.weight));
        p.setPen(linePen);
        p.drawLine(QPointF(d(l.x1), d(l.y1)), QPointF(d(l.x2), d(l.y2)));
    }

    int curFont = -1;
    QRgb curColor = 0;
    bool colorSet = false;
    std::optional<QFontMetricsF> metrics;
    for (const TextOp& t : page.texts) {
        if (t.font != curFont) {
            curFont = t.font;
            p.setFont(TextMeasurer::qfont(fonts.at(size_t(t.font))));
            metrics.emplace(p.font(), p.device());
        }
        if (!colorSet || t.color != curColor) {
            colorSet = true;
            curColor = t.color;
            p.setPen(QColor::fromRgba(t.color));
        }
        // At low resolutions (a zoomed-out screen) glyph advances are rounded to whole pixels and
        // a line can come out wider than it was laid out; it is then drawn to its measured width
        // so that it stays inside its box, as on paper.
        const double target = d(t.width);
        const double natural = metrics->horizontalAdvance(t.text);
        if (target > 0 && natural > 0 && std::abs(natural - target) > 0.01 * target) {
            p.save();
            p.translate(d(t.x), d(t.baseline));
            p.scale(target / natural, 1.0);
            p.drawText(QPointF(0, 0), t.text);
            p.restore();
        } else {
            p.drawText(QPointF(d(t.x), d(t.baseline)), t.text);
        }
    }
    p.restore();
}

void exportPdf(Generator& gen, const QString& fileName, int resolution) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw esc::Exception(QStringLiteral("Não foi possível gravar o arquivo %1").arg(fileName));
    exportPdf(gen, &file, resolution);
    if (!file.flush() || file.error() != QFileDevice::NoError)
        throw esc::Exception(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(fileName, file.errorString()));
}

void exportPdf(Generator& gen, QIODevice* device, int resolution) {
    gen.generateAll();
    const Report& rep = gen.report();
    QPdfWriter w(device);
    w.setResolution(resolution);
    w.setPageLayout(rep.pageSetup.qPageLayout());
    w.setTitle(rep.pageSetup.documentName);
    w.setCreator(QStringLiteral("escala"));
    QPainter p;
    if (!p.begin(&w))
        throw esc::Exception(QStringLiteral("Não foi possível iniciar o PDF"));
    for (int i = 0; i < gen.pageCount(); ++i) {
        if (i > 0)
            w.newPage();
        paintPage(p, gen.page(i), gen.fonts(), resolution);
    }
    p.end();
}

QStringList exportPng(Generator& gen, const QString& pattern, int dpi) {
    gen.generateAll();
    QStringList files;
    for (int i = 0; i < gen.pageCount(); ++i) {
        const Page& pg = gen.page(i);
        QImage img(int(std::lround(toDevice(pg.width, dpi))), int(std::lround(toDevice(pg.height, dpi))), QImage::Format_RGB32);
        const int dpm = int(std::lround(dpi / 0.0254));
        img.setDotsPerMeterX(dpm);
        img.setDotsPerMeterY(dpm);
        img.fill(Qt::white);
        QPainter p(&img);
        paintPage(p, pg, gen.fonts(), dpi);
        p.end();
        const QString f = pattern.arg(i + 1);
        if (!img.save(f, "PNG"))
            throw esc::Exception(QStringLiteral("Não foi possível gravar o arquivo %1").arg(f));
        files << f;
    }
    return files;
}

void setupPrinter(QPrinter& printer, const Report& report) {
    printer.setFullPage(true);
    printer.setPageLayout(report.pageSetup.qPageLayout());
    printer.setDocName(report.pageSetup.documentName);
}

bool printPages(Generator& gen, QPrinter& printer, int fromPage, int toPage) {
    gen.generateAll();
    setupPrinter(printer, gen.report());
    const int first = fromPage > 0 ? fromPage : 1;
    const int last = toPage > 0 ? std::min(toPage, gen.pageCount()) : gen.pageCount();
    if (first > last)
        return true;
    QPainter p;
    if (!p.begin(&printer))
        return false;
    const double dpi = printer.resolution();
    // Full-page mode: the painter's origin is the paper's corner.
    for (int i = first; i <= last; ++i) {
        if (i > first)
            printer.newPage();
        paintPage(p, gen.page(i - 1), gen.fonts(), dpi);
    }
    p.end();
    return true;
}

bool printReport(Report& report, QWidget* dialogParent) {
    QPrinter printer(QPrinter::HighResolution);
    setupPrinter(printer, report);
    int from = 0, to = 0;
    if (report.showPrintDialog) {
        QPrintDialog dlg(&printer, dialogParent);
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dlg.setOption(QAbstractPrintDialog::PrintToFile, true);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        if (printer.printRange() == QPrinter::PageRange) {
            from = printer.fromPage();
            to = printer.toPage();
        }
    }
    Generator gen(report);
    return printPages(gen, printer, from, to);
}

} // namespace esc::report
