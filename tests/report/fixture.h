#pragma once
// Small reports for the engine tests: A4 portrait, 6.35 mm margins, a 20 mm page header with a
// caption, a 10 mm page footer with the page number, a 5 mm detail row showing field "V".
#include "platform/report/generator.h"
#include "platform/report/model.h"
#include "platform/report/pipeline.h"

#include <QString>
#include <algorithm>
#include <ostream>
#include <memory>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace esc::report {
inline void PrintTo(Um u, std::ostream* os) { *os << u.value() << " um"; }
}

namespace esc::report::test {

inline std::unique_ptr<MemoryPipeline> rows(const QStringList& fields, std::vector<std::vector<QVariant>> data) {
    return std::make_unique<MemoryPipeline>(fields, std::move(data));
}

// Rows ("G", "V", "N") with `counts[i]` rows in group i; V = "r<k>", N = 1.
inline std::unique_ptr<MemoryPipeline> groupedRows(const std::vector<int>& counts) {
    std::vector<std::vector<QVariant>> data;
    int k = 0;
    for (size_t g = 0; g < counts.size(); ++g)
        for (int i = 0; i < counts[g]; ++i)
            data.push_back({int(g), QStringLiteral("r%1").arg(k++), 1});
    return rows({"G", "V", "N"}, std::move(data));
}

struct SimpleReport {
    Report report{"rep"};
    Band* header;
    Band* detail;
    Band* footer;
    DBText* value;

    explicit SimpleReport(Pipeline* p) {
        report.setPipeline(p);
        header = &report.setHeaderBand("hdr", 20000_um);
        auto& cap = header->add<Label>("lblHeader");
        cap.setBounds(0_um, 1000_um, 50000_um, 5000_um);
        cap.caption = "Cabecalho";
        detail = &report.setDetailBand("det", 5000_um);
        value = &detail->add<DBText>("txtV");
        value->setBounds(1000_um, 500_um, 40000_um, 4000_um);
        value->field = "V";
        footer = &report.setFooterBand("ftr", 10000_um);
        auto& pg = footer->add<SystemVariable>("pageNo");
        pg.setBounds(0_um, 1000_um, 10000_um, 4000_um);
    }
    // Body height left for bands on each page.
    Um body() const {
        return report.pageSetup.printableHeight() - header->height - footer->height;
    }
};

// Texts of `item` on every page: result[page] = list of texts.
inline std::vector<QStringList> textsByPage(const Generator& g, const QString& item) {
    std::vector<QStringList> out;
    for (int i = 0; i < g.pageCount(); ++i) {
        QStringList l;
        for (const TextOp* t : g.page(i)->textsOf(item))
            l << t->text;
        out.push_back(l);
    }
    return out;
}

inline int pageOfText(const Generator& g, const QString& item, const QString& text) {
    for (int i = 0; i < g.pageCount(); ++i)
        for (const TextOp* t : g.page(i)->textsOf(item))
            if (t->text == text)
                return i;
    return -1;
}

inline const TextOp* findText(const Page& p, const QString& item, const QString& text) {
    for (const TextOp* t : p.textsOf(item))
        if (t->text == text)
            return t;
    return nullptr;
}

} // namespace esc::report::test
