// Every page of both layouts, on the demo day and on a synthetic day, against a stored reference:
// the texts, lines, rectangles and pictures of each page with their positions, to the hundredth of
// a millimetre. The reference is fixtures/golden_pages.txt; to write it again from the engine as
// it is (after a deliberate change of the output), run the test with ESCALA_GOLDEN_UPDATE=1.
#include "plantdb/create.h"
#include "platform/report/generator.h"
#include "platform/report/model.h"
#include "platform/report/page.h"
#include "reports/escala_abate/EscalaAbateReport.h"
#include "session/U_Global_Library.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

namespace {

using esc::report::Generator;
using esc::report::Page;

const QString kRolePassword = QStringLiteral("papel-golden");
const QDate kDay(2026, 3, 10);

QString referencePath()
{
    return QDir(QString::fromLocal8Bit(qgetenv("ESCALA_TEST_SOURCE_DIR")))
        .filePath(QStringLiteral("tests/layouts/fixtures/golden_pages.txt"));
}

struct Case {
    const char* name;
    bool synthetic;
    bool gta;
    bool signature;
    const char* remark;
};

// The remark exercises the memo: paragraphs, an indented one, an empty one and a word wider than
// the box.
const char* const kRemark =
    "Lotes sujeitos a inspeção ante mortem; chegada até as 5h.\n"
    "   Recuado: currais 12 a 18 reservados para os lotes de fêmeas.\n"
    "\n"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ fim";

const Case kCases[] = {
    {"demo/ordem-compra", false, false, false, ""},
    {"demo/gta", false, true, true, ""},
    {"sintetico/ordem-compra", true, false, true, kRemark},
    {"sintetico/gta", true, true, false, kRemark},
};

// Text and width of a value that changes from run to run (the emission date-time) are left out.
bool variesByRun(const esc::report::Item* item)
{
    auto* v = dynamic_cast<const esc::report::SystemVariable*>(item);
    return v && v->variable != esc::report::SystemVar::PageNo;
}

// Names and fonts are numbered in the order they first appear in a case ("N 3 ppDBText4").
struct Tables {
    QHash<const esc::report::Item*, int> items;
    QHash<int, int> fonts;
};

QString itemId(const esc::report::Item* item, Tables& tables, QStringList& out)
{
    if (!item)
        return QStringLiteral("-");
    auto it = tables.items.find(item);
    if (it == tables.items.end()) {
        it = tables.items.insert(item, int(tables.items.size()));
        out << QStringLiteral("N %1 %2").arg(*it).arg(item->name());
    }
    return QString::number(*it);
}

QString colour(QRgb c) { return c == 0xff000000 ? QStringLiteral("-") : QString::number(c, 16); }

// One line per element: kind, item, numbers in micrometres, then the text (texts last, verbatim).
void dumpPage(const Page& p, const std::vector<esc::report::FontSpec>& fonts, Tables& tables, QStringList& out)
{
    auto itemName = [&](const esc::report::Item* item) { return itemId(item, tables, out); };
    auto n = [](esc::report::Um u) { return QString::number(u.value()); };
    out << QStringLiteral("P %1 %2 %3").arg(p.number).arg(n(p.width), n(p.height));
    for (const auto& r : p.rects)
        out << QStringList{QStringLiteral("R"), itemName(r.item), n(r.rect.x), n(r.rect.y), n(r.rect.w), n(r.rect.h),
                           r.outline ? colour(r.outlineColor) : QStringLiteral("x"), n(r.penWidth),
                           r.fill ? colour(r.fillColor) : QStringLiteral("x")}
                   .join(QLatin1Char(' '));
    for (const auto& im : p.images)
        out << QStringList{QStringLiteral("I"), itemName(im.item), n(im.target.x), n(im.target.y), n(im.target.w),
                           n(im.target.h), QString::number(im.image.width()), QString::number(im.image.height()),
                           QString::number(qChecksum(QByteArrayView(im.image.constBits(), im.image.sizeInBytes())))}
                   .join(QLatin1Char(' '));
    for (const auto& l : p.lines)
        out << QStringList{QStringLiteral("L"), itemName(l.item), n(l.x1), n(l.y1), n(l.x2), n(l.y2), n(l.weight), colour(l.color)}
                   .join(QLatin1Char(' '));
    for (const auto& t : p.texts) {
        auto it = tables.fonts.find(t.font);
        if (it == tables.fonts.end()) {
            const auto& f = fonts.at(size_t(t.font));
            it = tables.fonts.insert(t.font, int(tables.fonts.size()));
            out << QStringLiteral("F %1 %2 %3 %4 %5").arg(*it).arg(f.family).arg(f.size).arg(int(f.bold)).arg(int(f.italic));
        }
        const bool varies = variesByRun(t.item);
        out << QStringList{QStringLiteral("T"), itemName(t.item), n(t.x), n(t.baseline), varies ? QStringLiteral("0") : n(t.width),
                           n(t.top), n(t.height), QString::number(*it), colour(t.color), varies ? QStringLiteral("<agora>") : t.text}
                   .join(QLatin1Char(' '));
    }
}

class GoldenPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("ESCALA_DRIVER", "SQLite");
        qputenv("ESCALA_ROLE_PASSWORD", kRolePassword.toUtf8());
        ASSERT_TRUE(dir_.isValid());
    }
    void TearDown() override
    {
        delete Global_Library;
        Global_Library = nullptr;
    }

    // The dump of every page of one case.
    QStringList dumpCase(const Case& c)
    {
        const QString db = dir_.filePath(QStringLiteral("%1.db").arg(c.synthetic ? "sintetico" : "demo"));
        if (!QFile::exists(db)) {
            if (c.synthetic)
                plantdb::createSynthetic(db, kRolePassword, 1, 100, kDay);
            else
                plantdb::createDemo(db, kRolePassword, kDay);
        }
        delete Global_Library;
        Global_Library = new TGlobal_Library();
        auto* conn = Global_Library->DBXConnection;
        conn->setParam(QStringLiteral("Database"), db);
        conn->setParam(QStringLiteral("User_Name"), QString::fromLatin1(plantdb::kDemoUser));
        conn->setParam(QStringLiteral("Password"), QString::fromLatin1(plantdb::kDemoPassword));
        conn->setParam(QStringLiteral("DEFAULT COMPANY"), QStringLiteral("1"));
        esc::reports::EscalaAbateFormOptions o;
        o.codigoEmpresa = 1;
        o.linha = 0;
        o.data = kDay;
        o.gta = c.gta;
        o.imprimirAssinatura = c.signature;
        o.observacao = QString::fromUtf8(c.remark);
        esc::reports::EscalaAbateReport rep(conn, [o] { return o; });
        esc::report::Report& layout = rep.prepararRelatorio(1);
        Generator gen(layout);
        gen.generateAll();
        QStringList out{QStringLiteral("# %1 %2").arg(QLatin1String(c.name)).arg(gen.pageCount())};
        Tables tables;
        for (int i = 0; i < gen.pageCount(); ++i)
            dumpPage(*gen.page(i), gen.fonts(), tables, out);
        return out;
    }

    QTemporaryDir dir_;
};

// Two dump lines agree when everything but the positions and sizes is the same and those differ
// by less than a hundredth of a millimetre (10 um).
bool sameLine(const QString& got, const QString& want)
{
    if (got == want)
        return true;
    const QStringList g = got.split(QLatin1Char(' ')), w = want.split(QLatin1Char(' '));
    // Fields in micrometres of each kind of line; every other field must match exactly.
    static const QHash<QString, std::vector<int>> kMicrometres = {
        {QStringLiteral("R"), {2, 3, 4, 5, 7}}, {QStringLiteral("I"), {2, 3, 4, 5}},
        {QStringLiteral("L"), {2, 3, 4, 5, 6}}, {QStringLiteral("T"), {2, 3, 4, 5, 6}}};
    const auto kind = kMicrometres.constFind(g.value(0));
    if (kind == kMicrometres.constEnd() || g.size() != w.size())
        return false;
    for (qsizetype i = 0; i < g.size(); ++i) {
        if (std::find(kind->begin(), kind->end(), int(i)) == kind->end()) {
            if (g[i] != w[i])
                return false;
            continue;
        }
        bool ok1 = false, ok2 = false;
        const qint64 a = g[i].toLongLong(&ok1), b = w[i].toLongLong(&ok2);
        if (!ok1 || !ok2 || qAbs(a - b) >= 10)
            return false;
    }
    return true;
}

TEST_F(GoldenPages, EveryPageOfBothLayoutsMatchesTheReference)
{
    QStringList got;
    for (const Case& c : kCases)
        got << dumpCase(c);
    ASSERT_GT(got.size(), 100);

    if (qEnvironmentVariableIsSet("ESCALA_GOLDEN_UPDATE")) {
        QSaveFile f(referencePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(got.join(QLatin1Char('\n')).toUtf8() + '\n');
        ASSERT_TRUE(f.commit()) << f.errorString().toStdString();
        GTEST_SKIP() << "reference written: " << referencePath().toStdString();
    }

    QFile f(referencePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << referencePath().toStdString();
    QStringList want = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!want.isEmpty() && want.back().isEmpty())
        want.removeLast();

    int differences = 0;
    QString header;
    for (qsizetype i = 0; i < std::max(got.size(), want.size()) && differences < 20; ++i) {
        const QString g = got.value(i), w = want.value(i);
        if (w.startsWith(QLatin1Char('#')) || w.startsWith(QLatin1String("P ")))
            header = w;
        if (!sameLine(g, w)) {
            ++differences;
            ADD_FAILURE() << "line " << i + 1 << " (" << header.toStdString() << ")\n  reference: " << w.toStdString()
                          << "\n  now:       " << g.toStdString();
        }
    }
    EXPECT_EQ(got.size(), want.size());
}

// The comparison itself: a shift of a hundredth of a millimetre or a changed text is a difference.
TEST(GoldenPagesCompare, ToleratesOnlyLessThanAHundredthOfAMillimetre)
{
    const QString ref = QStringLiteral("T 4 10000 20000 5000 17000 3000 0 - 12, 13");
    EXPECT_TRUE(sameLine(QStringLiteral("T 4 10009 19991 5000 17000 3000 0 - 12, 13"), ref));
    EXPECT_FALSE(sameLine(QStringLiteral("T 4 10010 20000 5000 17000 3000 0 - 12, 13"), ref));
    EXPECT_FALSE(sameLine(QStringLiteral("T 4 10000 20000 5000 17000 2990 0 - 12, 13"), ref));
    EXPECT_FALSE(sameLine(QStringLiteral("T 4 10000 20000 5000 17000 3000 0 - 12,13"), ref));
    EXPECT_FALSE(sameLine(QStringLiteral("T 5 10000 20000 5000 17000 3000 0 - 12, 13"), ref));
    EXPECT_FALSE(sameLine(QStringLiteral("L 4 10000 20000 5000 17000 3000 0 - 12, 13"), ref));
    EXPECT_FALSE(sameLine(QStringLiteral("T 4 10000 20000 5000 17000 3000 1 - 12, 13"), ref));
}

} // namespace
