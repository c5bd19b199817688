// The session statements of the registry are copies of texts the session code builds inline:
// each must still appear in the session sources as a string literal, line by line.
#include "statement_registry.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QString sessionSources()
{
    const QDir dir(qEnvironmentVariable("ESCALA_TEST_SOURCE_DIR") + QStringLiteral("/src/session"));
    QString all;
    for (const QString& f : dir.entryList({QStringLiteral("*.cpp")}, QDir::Files)) {
        QFile file(dir.filePath(f));
        if (file.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

// A statement line as a C++ string literal.
QString literal(QString line)
{
    line.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + line + QLatin1Char('"');
}

} // namespace

TEST(SessionTexts, RegisteredCopiesMatchTheSessionCode)
{
    const QString src = sessionSources();
    ASSERT_FALSE(src.isEmpty()) << "session sources not found";
    int checked = 0;
    for (const auto& s : esc::oracle_check::allStatements()) {
        if (!s.name.startsWith(QStringLiteral("session.")))
            continue;
        QString text = s.text;
        // The role statement is built from a pattern with the password as its argument.
        text.replace(QStringLiteral("\"placeholder\""), QStringLiteral("\"%1\""));
        for (const QString& line : text.split(QLatin1Char('\n')))
            EXPECT_TRUE(src.contains(literal(line))) << s.name.toStdString() << ": " << line.toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, 6);
}
