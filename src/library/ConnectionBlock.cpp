/*
 * Reads a text of NAME=value lines and copies its entries to a database connection. The
 * constructor splits the text once, and value() searches the lines on each call.
 */
#include "library/ConnectionBlock.h"

#include "platform/data/connection.h"

#include <QRegularExpression>

namespace escala {

ConnectionBlock ConnectionBlock::fromHost(const char* text)
{
    return ConnectionBlock(text ? QString::fromLocal8Bit(text) : QString());
}

ConnectionBlock::ConnectionBlock(const QString& text)
{
    // CR LF, LF and CR all end a line.
    static const QRegularExpression eol(QStringLiteral("\r\n|\n|\r"));
    // CR LF stands first in the pattern, so it counts as one break, not two.
    lines_ = text.split(eol);
}

QString ConnectionBlock::value(const QString& name) const
{
    for (const QString& line : lines_) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // The first matching line wins, and only its first '=' separates: "PASSWORD=a=b" gives
        // "a=b". Spaces are kept.
        if (line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

void applyConnectionBlock(esc::data::Connection& c, const ConnectionBlock& block)
{
    // A changed parameter closes an open connection; the caller's open connects again.
    c.setParam(QStringLiteral("Database"), block.value(QStringLiteral("SERVER NAME")));
    c.setParam(QStringLiteral("User_Name"), block.value(QStringLiteral("USER NAME")));
    c.setParam(QStringLiteral("Password"), block.value(QStringLiteral("PASSWORD")));
    const QString company = block.value(QStringLiteral("DEFAULT COMPANY"));
    // Missing and empty both remove the parameter, so an earlier block's company does not linger.
    if (company.isEmpty())
        c.removeParam(QStringLiteral("DEFAULT COMPANY"));
    else
        c.setParam(QStringLiteral("DEFAULT COMPANY"), company);
}

} // namespace escala
