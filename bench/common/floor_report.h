#pragma once
// The speed floors' schedule-shaped report built by the engine, and the rows
// it prints read from gen_rows.py's CSV: shared by the engine's benchmarks so that they measure
// the same pages (A4 landscape, a title, an info box, 10 captioned columns of 7 pt text, pens
// wrapped in 6 pt, rules on every row, groups of 1-6 rows kept on one page, a page footer, totals
// and a five-line legend).
#include "platform/report/model.h"
#include "platform/report/pipeline.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace esc::bench {

using namespace esc::report;

// Columns of the floor's layout, in millimetres from the paper's left edge.
constexpr double kMargin = 6.35, kWidth = 284.3, kRow = 4.763, kPad = 0.8;
constexpr double kColW[10] = {12, 20, 22, 56, 56, 48.3, 18, 18, 14, 20};
const char* const kCaps[10] = {"Seq.", "Pedido", "Baias", "Produtor", "Granja", "Cidade", "Machos", "Fêmeas", "Cód.", "Faixa"};
const char* const kFields[11] = {"SEQ", "ORDER", "PENS", "PRODUCER", "FARM", "CITY", "MALE", "FEMALE", "CODE", "RANGE", "LAST"};
const HAlign kAlign[10] = {HAlign::Right, HAlign::Center, HAlign::Left, HAlign::Left, HAlign::Left,
                           HAlign::Left, HAlign::Right, HAlign::Right, HAlign::Center, HAlign::Center};
const bool kNumeric[11] = {true, true, false, false, false, false, true, true, false, false, true};

inline Um mm(double v) { return Um::fromMm(v); }
const Um kPen = Um::fromPt(0.25);

// gen_rows.py's CSV: a header line, then seq,order,pens,producer,farm,city,male,female,code,range,last
// (quoted fields may hold commas). Held as the floors hold it: the file's bytes in memory, a row
// split when first read and each cell converted when first asked. Numbers are given as numbers,
// as a dataset gives them.
class CsvPipeline : public Pipeline {
public:
    explicit CsvPipeline(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
            std::exit(2);
        }
        // Read at its size: readAll() and resize() reserve up to the next power of two.
        all_ = QByteArray(f.size(), Qt::Uninitialized);
        if (f.read(all_.data(), all_.size()) != all_.size()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            std::exit(2);
        }
        for (const char* n : kFields)
            fields_ << QLatin1String(n);
        const char* p = all_.constData();
        const char* end = p + all_.size();
        start_ = skipLine(p) - p;
        for (const char* q = p + start_; q < end; q = skipLine(q))
            ++count_;
        first();
    }

    void first() override {
        at_ = start_;
        parsed_ = false;
    }
    void next() override {
        if (!eof()) {
            at_ = skipLine(all_.constData() + at_) - all_.constData();
            parsed_ = false;
        }
    }
    bool eof() const override { return at_ >= all_.size(); }
    int recordCount() const override { return count_; }
    QVariant value(const QString& field) const override {
        if (eof())
            return {};
        // The engine asks with its items' own strings, again and again: known ones are told by
        // their storage (held here, so that it cannot be reused for another name).
        int col = -1;
        for (const auto& [name, c] : asked_)
            if (name.constData() == field.constData() && name.size() == field.size()) {
                col = c;
                break;
            }
        if (col < 0) {
            for (int i = 0; i < 11 && col < 0; ++i)
                if (fields_[i].compare(field, Qt::CaseInsensitive) == 0)
                    col = i;
            if (asked_.size() < 32)
                asked_.emplace_back(field, col);
        }
        if (col < 0)
            return {};
        if (!parsed_)
            parse();
        return cell(size_t(col));
    }

private:
    // The start of the line after the one at `p` (quoted fields may hold line breaks).
    const char* skipLine(const char* p) const {
        const char* end = all_.constData() + all_.size();
        if (const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
            nl && !std::memchr(p, '"', size_t(nl - p)))
            return nl + 1;
        bool quoted = false;
        while (p < end && (quoted || *p != '\n')) {
            if (*p == '"')
                quoted = !quoted;
            ++p;
        }
        return p < end ? p + 1 : end;
    }

    // Splits the current row into its cells' bytes (quoted cells unescaped into a scratch buffer).
    void parse() const {
        const char* p = all_.constData() + at_;
        const char* end = all_.constData() + all_.size();
        size_t col = 0;
        auto push = [&](const char* b, qsizetype n) {
            if (col < 11)
                spans_[col] = {b, n};
            ++col;
        };
        while (p <= end) {
            if (p < end && *p == '"') {
                std::string& cell = quoted_[std::min<size_t>(col, 10)]; // quotes doubled inside
                cell.clear();
                for (++p; p < end && !(*p == '"' && (p + 1 >= end || p[1] != '"')); ++p) {
                    if (*p == '"')
                        ++p;
                    cell += *p;
                }
                ++p;
                push(cell.data(), qsizetype(cell.size()));
            } else {
                const char* b = p;
                while (p < end && *p != ',' && *p != '\n' && *p != '\r')
                    ++p;
                push(b, p - b);
            }
            while (p < end && *p == '\r')
                ++p;
            if (p >= end || *p == '\n')
                break;
            ++p; // the comma
        }
        for (; col < 11; ++col)
            spans_[col] = {nullptr, -1};
        converted_ = 0;
        parsed_ = true;
    }

    // Cell `col` of the parsed row as the value a dataset gives, converted when first asked.
    const QVariant& cell(size_t col) const {
        if (!(converted_ & (1u << col))) {
            const auto [b, n] = spans_[col];
            if (n < 0) {
                cells_[col] = QVariant();
            } else if (kNumeric[col]) {
                qint64 v = 0;
                const bool negative = n > 0 && *b == '-';
                for (qsizetype i = negative ? 1 : 0; i < n; ++i)
                    if (b[i] >= '0' && b[i] <= '9')
                        v = v * 10 + (b[i] - '0');
                cells_[col] = QVariant(negative ? -v : v);
            } else {
                cells_[col] = QVariant(QString::fromUtf8(b, n));
            }
            converted_ |= 1u << col;
        }
        return cells_[col];
    }

    QByteArray all_;
    QStringList fields_;
    mutable std::vector<std::pair<QString, int>> asked_; // field names as asked -> column (-1: none)
    qsizetype start_ = 0, at_ = 0;
    int count_ = 0;
    mutable bool parsed_ = false;
    mutable std::array<std::pair<const char*, qsizetype>, 11> spans_; // length -1: absent
    mutable std::array<std::string, 11> quoted_;
    mutable unsigned converted_ = 0; // cells_ that hold the current row's value, by bit
    mutable std::array<QVariant, 11> cells_;
};

inline std::unique_ptr<Pipeline> readRows(const QString& path) { return std::make_unique<CsvPipeline>(path); }

inline Label& label(Container& c, const QString& name, double x, double y, double w, double h, const QString& text,
             double pt, bool bold, HAlign align) {
    auto& l = c.add<Label>(name);
    l.setBounds(mm(x), mm(y), mm(w), mm(h));
    l.caption = text;
    l.font = {QStringLiteral("Arial"), pt, bold, false};
    l.alignment = align;
    l.centerVertically = true;
    return l;
}

inline void box(Container& c, const QString& name, double x, double y, double w, double h) {
    auto& s = c.add<Shape>(name);
    s.setBounds(mm(x), mm(y), mm(w), mm(h));
    s.fill = false;
    s.penWidth = kPen;
}

// A horizontal rule whose centre is `y` mm below the band's top.
inline void hrule(Container& c, const QString& name, double y) {
    auto& l = c.add<Line>(name);
    l.setBounds(Um(0), mm(y) - kPen / 2, mm(kWidth), kPen);
    l.weight = kPen;
}

inline void buildReport(Report& r, Pipeline* rows) {
    r.pageSetup.orientation = Orientation::Landscape;
    r.pageSetup.documentName = QStringLiteral("Programação de Abate");
    r.setPipeline(rows);
    double colX[11] = {0};
    for (int i = 0; i < 10; ++i)
        colX[i + 1] = colX[i] + kColW[i];

    Band& h = r.setHeaderBand("header", mm(30.5));
    label(h, "title", 0, 0, kWidth, 8, QStringLiteral("PROGRAMAÇÃO DE ABATE"), 16, true, HAlign::Center);
    box(h, "info", 0, 8, kWidth, 16);
    const QString info[4] = {QStringLiteral("Unidade: Frigorífico Exemplo - Unidade 01 - Linha de Suínos"),
                             QStringLiteral("Data do abate: 14/05/2024      Turno: 1º turno      Linha: 2"),
                             QStringLiteral("Transportadora: Diversas      Inspeção: SIF 0000"),
                             QStringLiteral("Observações: programação sujeita a alteração conforme chegada dos lotes")};
    for (int i = 0; i < 4; ++i)
        label(h, QStringLiteral("info%1").arg(i), 1.5, 9 + 3.6 * i, kWidth - 3, 3.6, info[i], 8, false, HAlign::Left);
    for (int c = 0; c < 10; ++c) {
        box(h, QStringLiteral("capBox%1").arg(c), colX[c], 25, kColW[c], 5.5);
        label(h, QStringLiteral("cap%1").arg(c), colX[c] + kPad, 25, kColW[c] - 2 * kPad, 5.5,
              QString::fromUtf8(kCaps[c]), 8, true, HAlign::Center);
    }

    Group& g = r.addGroup("block", "ORDER");
    g.keepTogether = true;
    hrule(g.footer(), "blockRule", 0);

    Band& d = r.setDetailBand("detail", mm(kRow));
    d.canGrow = true;
    for (int c = 0; c < 10; ++c) {
        auto& t = d.add<DBText>(QStringLiteral("cell%1").arg(c));
        t.setBounds(mm(colX[c] + kPad), Um(0), mm(kColW[c] - 2 * kPad), mm(kRow));
        t.field = QLatin1String(kFields[c]);
        t.font = {QStringLiteral("Arial"), c == 2 ? 6.0 : 7.0, false, false};
        t.alignment = kAlign[c];
        t.centerVertically = true;
        t.wordWrap = c == 2;
    }
    for (int c = 0; c <= 10; ++c) {
        auto& l = d.add<Line>(QStringLiteral("rule%1").arg(c));
        l.position = LinePosition::Left;
        l.setBounds(mm(colX[c]) - kPen / 2, Um(0), kPen, mm(kRow));
        l.weight = kPen;
        l.stretchWithParent = true;
    }

    Band& f = r.setFooterBand("footer", mm(5));
    hrule(f, "footRule", 0.5);
    label(f, "user", 0, 0.7, kWidth, 4, QStringLiteral("Usuário: operador"), 7, false, HAlign::Left);
    label(f, "issued", 0, 0.7, kWidth, 4, QStringLiteral("Emitido em: 14/05/2024 10:32"), 7, false, HAlign::Center);
    label(f, "pageLabel", kWidth - 15, 0.7, 7, 4, QStringLiteral("Pag.:"), 7, false, HAlign::Left);
    auto& pg = f.add<SystemVariable>("pageNo");
    pg.setBounds(mm(kWidth - 8), mm(0.7), mm(8), mm(4));
    pg.font = {QStringLiteral("Arial"), 7, false, false};
    pg.centerVertically = true;

    Band& s = r.setSummaryBand("summary", mm(kRow + 3 + 4 + 5 * 4));
    box(s, "totalBox", 0, 0, kWidth, kRow);
    Label& lots = label(s, "totalLots", kPad, 0, colX[6] - 2 * kPad, kRow, {}, 7, true, HAlign::Right);
    for (int k = 0; k < 2; ++k) {
        auto& c = s.add<DBCalc>(QStringLiteral("sum%1").arg(k));
        c.setBounds(mm(colX[6 + k] + kPad), Um(0), mm(kColW[6 + k] - 2 * kPad), mm(kRow));
        c.field = QLatin1String(kFields[6 + k]);
        c.displayFormat = QStringLiteral("0");
        c.font = {QStringLiteral("Arial"), 7, true, false};
        c.alignment = HAlign::Right;
        c.centerVertically = true;
    }
    Label& head = label(s, "totalHead", colX[8] + kPad, 0, kColW[8] + kColW[9] - 2 * kPad, kRow, {}, 7, true, HAlign::Center);
    label(s, "legendTitle", 0, kRow + 3, 74, 4, QStringLiteral("Legenda"), 7, true, HAlign::Left);
    const char* legend[5][2] = {{"NOR", "Normal"}, {"ORG", "Orgânico"}, {"EXP", "Exportação"},
                                {"ISO", "Isolamento sanitário"}, {"REP", "Reprodutores descarte"}};
    for (int i = 0; i < 5; ++i) {
        const double y = kRow + 7 + 4 * i;
        box(s, QStringLiteral("legCodeBox%1").arg(i), 0, y, 14, 4);
        box(s, QStringLiteral("legNameBox%1").arg(i), 14, y, 60, 4);
        label(s, QStringLiteral("legCode%1").arg(i), kPad, y, 14 - 2 * kPad, 4, QLatin1String(legend[i][0]), 7, false, HAlign::Center);
        label(s, QStringLiteral("legName%1").arg(i), 14 + kPad, y, 60 - 2 * kPad, 4, QString::fromUtf8(legend[i][1]), 7, false,
              HAlign::Left);
    }
    // The head count of the day, as the totals add it up.
    qint64 heads = 0;
    const QString male = QLatin1String(kFields[6]), female = QLatin1String(kFields[7]);
    for (rows->first(); !rows->eof(); rows->next())
        heads += rows->value(male).toLongLong() + rows->value(female).toLongLong();
    s.beforePrint = [&lots, &head, heads, rows] {
        lots.caption = QStringLiteral("Total geral: %1 lotes").arg(rows->recordCount());
        head.caption = QStringLiteral("%1 cab.").arg(heads);
    };
}


} // namespace esc::bench
