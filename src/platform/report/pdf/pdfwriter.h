#pragma once
// The PDF device: writes generated pages (display lists) straight to PDF, as they are made.
//
// Each text run is one text operator drawing the glyphs the layout shaped, at the layout's
// positions (the font's own advances, with adjustments only where the layout's differ), in
// embedded TrueType subsets (Identity-H, glyph numbers kept) with ToUnicode maps, so the text is
// extractable and searchable whatever its characters. Rules and boxes are paths, pictures image
// objects written once. Page content is deflated. Memory stays that of a few pages: a page is
// written when handed over, and only the fonts, the page tree and the cross-reference table are
// written at the end.
//
// With `threaded`, a second thread turns pages into PDF and writes them while the caller lays
// out the next ones; its errors come back to the caller at its next call. Destroyed without
// finish() (an error of generation), the writer stops and writes nothing more: what was written
// lacks its page tree and trailer and is no valid PDF.
#include "platform/common/errors.h"
#include "platform/report/page.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <vector>

class QIODevice;

namespace esc::report::pdf {

struct DocumentInfo {
    QString title;
    QString creator;
    QDateTime created;       // written in UTC
    Um blankWidth, blankHeight; // the page written when no page was added
};

// A write to the output failed; `reason` is the system's text, empty when unknown.
class OutputError : public esc::Exception {
public:
    explicit OutputError(const QString& reason)
        : esc::Exception(reason.isEmpty() ? QStringLiteral("Não foi possível gravar o PDF.")
                                          : QStringLiteral("Não foi possível gravar o PDF: %1").arg(reason)),
          reason_(reason) {}
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

class Document;

class PdfWriter {
public:
    PdfWriter(QIODevice& out, DocumentInfo info, bool threaded);
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;

    // Hands over the next page; `fonts` is the table its texts' font numbers refer to. Blocks
    // while a few pages wait to be written. Raises OutputError (or the writer's error) when
    // writing failed.
    void addPage(std::shared_ptr<const Page> page, const std::vector<FontSpec>& fonts);
    // Writes what is left, the fonts, the page tree and the trailer. Raises when anything failed.
    void finish();

private:
    class Thread;
    std::unique_ptr<Document> doc_;
    std::unique_ptr<Thread> thread_;
};

} // namespace esc::report::pdf
