// Writes every registered statement to DIR/<name>.sql (exactly as sent, UTF-8) and the names the
// code binds to DIR/<name>.binds, one per line.
#include "statement_registry.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cstdio>

// Exit status: 2 for wrong usage, 1 for a failure or an empty registry, 0 when at least one
// statement was written.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // Clears the last run's output. Stale files would outlive a removed statement, and the exists
    // check below would report them as duplicates.
    for (const QString& old : dir.entryList({QStringLiteral("*.sql"), QStringLiteral("*.binds")}, QDir::Files))
        dir.remove(old);
    static const QRegularExpression validName(QStringLiteral("^[A-Za-z0-9_.-]+$"));
    int n = 0;
    for (const auto& s : esc::oracle_check::allStatements()) {
        // The name becomes a file name, so path separators are refused. An existing .sql file can
        // only come from an earlier statement of this run.
        if (!validName.match(s.name).hasMatch() || dir.exists(s.name + QStringLiteral(".sql"))) {
            std::fprintf(stderr, "bad or duplicate statement name: %s\n", qPrintable(s.name));
            return 1;
        }
        QFile sql(dir.filePath(s.name + QStringLiteral(".sql")));
        QFile binds(dir.filePath(s.name + QStringLiteral(".binds")));
        if (!sql.open(QIODevice::WriteOnly) || !binds.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(s.name));
            return 1;
        }
        sql.write(s.text.toUtf8());
        // Binds A and B give two lines; a statement without binds gives one empty line.
        binds.write((s.binds.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        ++n;
    }
    std::printf("%d statements written to %s\n", n, argv[1]);
    return n > 0 ? 0 : 1;
}
