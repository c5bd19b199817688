#pragma once
// Helpers of the PDF tests: Qt's painter as the reference device, the poppler and qpdf tools,
// and the comparison of rendered pages.
//
// Pages are compared at 150 dpi in grey: a pixel differs when no pixel within one pixel of it in
// the other rendering is within 64 grey levels of it (so anti-aliased edges moved by less than a
// pixel, as glyphs drawn at a size rounded differently are, do not count); the pages match when
// fewer than 0.1 % of the pixels differ, both ways. The renderings may differ by a pixel in size
// (A4 in whole points or not); the common area is compared.
#include "platform/report/devices.h"
#include "platform/report/generator.h"
#include "platform/report/model.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>

namespace pdftest {

inline bool haveTools() {
    for (const char* t : {"pdftotext", "pdffonts", "pdfinfo", "pdftoppm", "qpdf"})
        if (QStandardPaths::findExecutable(QLatin1String(t)).isEmpty())
            return false;
    return true;
}

inline QString output(const QString& program, const QStringList& args, int* code = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    if (code)
        *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline int exitCode(const QString& program, const QStringList& args) {
    int code = -1;
    output(program, args, &code);
    return code;
}

inline int pageCount(const QString& pdf) {
    const QRegularExpression re(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const auto m = re.match(output(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

inline QString pdfText(const QString& pdf, int page) {
    return output(QStringLiteral("pdftotext"), {"-f", QString::number(page), "-l", QString::number(page), pdf, "-"});
}

// The words of a page, sorted (the order pdftotext reads columns in is its own).
inline QStringList words(const QString& pdf, int page) {
    QStringList w = pdfText(pdf, page).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    std::sort(w.begin(), w.end());
    return w;
}

// The pages drawn by Qt's painter into QPdfWriter (the screen's and PNG's device), the reference.
inline void writeQtPdf(esc::report::Generator& gen, const QString& file) {
    QPdfWriter w(file);
    w.setResolution(1200);
    w.setPageLayout(gen.report().pageSetup.qPageLayout());
    w.setTitle(gen.report().pageSetup.documentName);
    QPainter p(&w);
    for (int i = 0; i < gen.pageCount(); ++i) {
        if (i > 0)
            w.newPage();
        esc::report::paintPage(p, *gen.page(i), gen.fonts(), 1200);
    }
    p.end();
}

// Every font embedded as a subset with a Unicode map.
inline void expectSubsetsWithUnicodeMaps(const QString& pdf) {
    const QStringList lines = output(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3) << "no fonts";
    for (const QString& l : lines.mid(2)) {
        const QStringList f = l.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_GE(f.size(), 7) << l.toStdString();
        // name type... encoding emb sub uni object-number generation
        const qsizetype n = f.size();
        EXPECT_EQ(f[n - 5], QStringLiteral("yes")) << "embedded: " << l.toStdString();
        EXPECT_EQ(f[n - 4], QStringLiteral("yes")) << "subset: " << l.toStdString();
        EXPECT_EQ(f[n - 3], QStringLiteral("yes")) << "Unicode map: " << l.toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+")).match(f[0]).hasMatch()) << l.toStdString();
    }
}

inline void expectQpdfClean(const QString& pdf) {
    int code = -1;
    const QString out = output(QStringLiteral("qpdf"), {"--check", pdf}, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("No syntax or stream encoding errors found"))) << out.toStdString();
}

inline void expectInfo(const QString& pdf, const QString& creator) {
    const QString info = output(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Title:\\s+\\S"), QRegularExpression::MultilineOption).match(info).hasMatch())
        << info.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Creator:\\s+") + QRegularExpression::escape(creator) + QStringLiteral("$"),
                                   QRegularExpression::MultilineOption)
                    .match(info)
                    .hasMatch())
        << info.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^CreationDate:\\s+\\S"), QRegularExpression::MultilineOption).match(info).hasMatch())
        << info.toStdString();
}

// Page `page` rendered at 150 dpi, in grey.
inline QImage render(const QString& pdf, int page, const QString& dir) {
    const QString stem = QDir(dir).filePath(QFileInfo(pdf).completeBaseName() + QStringLiteral("-p%1").arg(page));
    output(QStringLiteral("pdftoppm"),
           {"-r", "150", "-gray", "-singlefile", "-f", QString::number(page), "-l", QString::number(page), "-png", pdf, stem});
    return QImage(stem + ".png").convertToFormat(QImage::Format_Grayscale8);
}

struct PixelComparison {
    bool matches = false;
    double differing = 1; // fraction of the pixels
};

inline double differingOneWay(const QImage& a, const QImage& b) {
    const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
    qint64 bad = 0;
    for (int y = 0; y < h; ++y) {
        const uchar* row = a.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const int v = row[x];
            int best = 255;
            for (int dy = -1; dy <= 1 && best > 64; ++dy) {
                const int yy = y + dy;
                if (yy < 0 || yy >= h)
                    continue;
                const uchar* other = b.constScanLine(yy);
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx;
                    if (xx >= 0 && xx < w)
                        best = std::min(best, std::abs(v - int(other[xx])));
                }
            }
            bad += best > 64;
        }
    }
    return double(bad) / (double(w) * h);
}

inline PixelComparison pixelsMatch(const QImage& a, const QImage& b) {
    PixelComparison c;
    // Paper sizes rounded to whole points or not: a pixel more or less at the edges.
    if (a.isNull() || b.isNull() || std::abs(a.width() - b.width()) > 2 || std::abs(a.height() - b.height()) > 2)
        return c;
    c.differing = std::max(differingOneWay(a, b), differingOneWay(b, a));
    c.matches = c.differing < 0.001;
    return c;
}

inline void expectSamePixels(const QString& pdf, const QString& reference, int pages, const QString& dir) {
    for (int p = 1; p <= pages; ++p) {
        const QImage a = render(pdf, p, dir), b = render(reference, p, dir);
        ASSERT_FALSE(a.isNull());
        const PixelComparison c = pixelsMatch(a, b);
        EXPECT_TRUE(c.matches) << "page " << p << ": " << c.differing * 100 << " % of the pixels differ";
    }
}

// A PDF's bytes with its creation date blanked (two exports a second apart differ only there).
inline QByteArray withoutDate(QByteArray pdf) {
    const qsizetype at = pdf.indexOf("/CreationDate (D:");
    if (at >= 0)
        pdf.replace(at + 17, 14, QByteArray(14, '0'));
    return pdf;
}

} // namespace pdftest
