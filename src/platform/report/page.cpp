#include "platform/report/page.h"
#include "platform/report/model.h"

namespace esc::report {

std::vector<const TextOp*> Page::textsOf(const QString& itemName) const {
    std::vector<const TextOp*> out;
    for (const auto& t : texts)
        if (t.item && t.item->name() == itemName)
            out.push_back(&t);
    return out;
}

std::vector<const LineOp*> Page::linesOf(const QString& itemName) const {
    std::vector<const LineOp*> out;
    for (const auto& l : lines)
        if (l.item && l.item->name() == itemName)
            out.push_back(&l);
    return out;
}

QString Page::textOf(const QString& itemName) const {
    QStringList parts;
    for (const TextOp* t : textsOf(itemName))
        parts << t->text;
    return parts.join(QLatin1Char('\n'));
}

} // namespace esc::report
