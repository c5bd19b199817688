#include "reports/escala_abate/escala_sql.h"

#include "platform/common/errors.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

// Resources of a static library must be registered by name from the global namespace.
static void initEscalaSqlResources()
{
    Q_INIT_RESOURCE(escala_abate_sql);
}

namespace esc::reports {

namespace {

const QString kEscalaMarker = QStringLiteral("--#escala");
const QString kLegendaMarker = QStringLiteral("--#legenda");
const QString kInclude = QStringLiteral("--@");
constexpr int kMaxDepth = 16;

using Bindings = QHash<QString, QString>;

void expandInto(QStringList& out, const QString& name, SqlVariant variant, const SqlTemplateLoader& loader,
                const Bindings& bindings, QStringList& stack)
{
    if (stack.contains(name) || stack.size() >= kMaxDepth)
        throw esc::Exception(QStringLiteral("SQL template include cycle: %1 -> %2").arg(stack.join(QStringLiteral(" -> ")), name));
    stack.push_back(name);
    const QStringList lines = loader(name);
    for (const QString& raw : lines) {
        QString line = raw;
        const QString trimmedEnd = QString(line).replace(QRegularExpression(QStringLiteral("\\s+$")), QString());
        if (trimmedEnd.endsWith(kEscalaMarker) || trimmedEnd.endsWith(kLegendaMarker)) {
            const bool forEscala = trimmedEnd.endsWith(kEscalaMarker);
            if (forEscala != (variant == SqlVariant::Escala))
                continue;
            const qsizetype cut = trimmedEnd.size() - (forEscala ? kEscalaMarker.size() : kLegendaMarker.size());
            line = trimmedEnd.left(cut);
            line.replace(QRegularExpression(QStringLiteral("\\s+$")), QString());
            out.push_back(line);
            continue;
        }
        const QString t = line.trimmed();
        if (t.startsWith(kInclude)) {
            const QStringList words = t.mid(kInclude.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.isEmpty())
                throw esc::Exception(QStringLiteral("SQL template %1: include without a name").arg(name));
            Bindings inner = bindings;
            for (qsizetype i = 1; i < words.size(); ++i) {
                const qsizetype eq = words[i].indexOf(QLatin1Char('='));
                if (eq <= 0)
                    throw esc::Exception(QStringLiteral("SQL template %1: bad slot binding '%2'").arg(name, words[i]));
                inner.insert(words[i].left(eq), words[i].mid(eq + 1));
            }
            QString target = words[0];
            if (bindings.contains(target))
                target = bindings.value(target);
            else if (target.toUpper() == target)
                throw esc::Exception(QStringLiteral("SQL template %1: slot %2 is not bound").arg(name, target));
            expandInto(out, target, variant, loader, inner, stack);
            continue;
        }
        if (t.startsWith(QStringLiteral("--")))
            continue;
        out.push_back(line);
    }
    stack.pop_back();
}

} // namespace

QStringList loadSqlTemplate(const QString& name)
{
    static const bool registered = (initEscalaSqlResources(), true);
    (void)registered;
    QFile f(QStringLiteral(":/escala_abate/sql/%1.sql").arg(name));
    if (!f.open(QIODevice::ReadOnly))
        throw esc::Exception(QStringLiteral("Unknown SQL template: %1").arg(name));
    QString text = QString::fromUtf8(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

QStringList expandSqlTemplate(const QString& name, SqlVariant variant, const SqlTemplateLoader& loader)
{
    QStringList out;
    QStringList stack;
    expandInto(out, name, variant, loader, {}, stack);
    return out;
}

QStringList escalaAbateSql()
{
    return expandSqlTemplate(QStringLiteral("escala_abate"), SqlVariant::Escala);
}

QStringList legendaSql()
{
    return expandSqlTemplate(QStringLiteral("legenda"), SqlVariant::Legenda);
}

} // namespace esc::reports
