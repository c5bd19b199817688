#pragma once
// Fixture bits of the preview window's tests: a paged report, the save dialog replaced, a PDF's text.
#include "framework/EscolhaArquivo.h"
#include "platform/report/model.h"
#include "platform/report/pipeline.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace esc::framework::testsupport {

// A one-column report whose detail rows are 20 mm high: 14 rows to an A4 page.
struct PagedReport {
    report::MemoryPipeline rows;
    report::Report report{QStringLiteral("ppRelatorio")};
    explicit PagedReport(int count)
    {
        using report::operator""_um;
        std::vector<std::vector<QVariant>> data;
        for (int i = 1; i <= count; ++i)
            data.push_back({i});
        rows.setData({QStringLiteral("N")}, std::move(data));
        report.setPipeline(&rows);
        auto& detail = report.setDetailBand(QStringLiteral("ppDetailBand1"), 20000_um);
        auto& text = detail.add<report::DBText>(QStringLiteral("ppDBText1"));
        text.setBounds(0_um, 0_um, 50000_um, 5000_um);
        text.field = QStringLiteral("N");
    }
};

// Replaces the save dialog of one kind of file for one scope: answers with `answer` and records
// what it was offered.
class FileChoice {
public:
    explicit FileChoice(QString answer, TipoArquivo tipo = TipoArquivo::Pdf)
        : tipo_(tipo), state_(std::make_shared<State>())
    {
        state_->answer = std::move(answer);
        auto st = state_;
        previous_ = setEscolhaArquivo(tipo_, [st](QWidget*, const QString& suggested) {
            st->offered << suggested;
            return st->answer;
        });
    }
    ~FileChoice() { setEscolhaArquivo(tipo_, std::move(previous_)); }
    FileChoice(const FileChoice&) = delete;
    FileChoice& operator=(const FileChoice&) = delete;
    QStringList offered() const { return state_->offered; }
    void answer(QString a) { state_->answer = std::move(a); }

private:
    struct State {
        QString answer;
        QStringList offered;
    };
    TipoArquivo tipo_;
    std::shared_ptr<State> state_;
    EscolhaArquivo previous_;
};

// The text of a PDF (pdftotext -layout); pages end with a form feed.
inline QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed on %1>").arg(pdf);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace esc::framework::testsupport
