#pragma once
// One run of a program under /usr/bin/time -v, as the benchmarks compare programs side by side:
// its wall and processor time and peak memory. A run that fails ends the benchmark.
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace esc::bench {

struct TimedRun {
    double seconds = 0, cpu = 0, peakMb = 0;
    QString stderrText; // what the program and time(1) wrote on standard error
};

inline TimedRun timedRun(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-v"), program} + args);
    p.waitForFinished(-1);
    TimedRun r;
    r.stderrText = QString::fromLocal8Bit(p.readAllStandardError());
    const QString& err = r.stderrText;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed:\n%s\n", qPrintable(program), qPrintable(err));
        std::exit(1);
    }
    const auto wall = QRegularExpression(QStringLiteral("Elapsed \\(wall clock\\) time.*: (?:(\\d+):)?(\\d+):([\\d.]+)")).match(err);
    if (wall.hasMatch())
        r.seconds = wall.captured(1).toDouble() * 3600 + wall.captured(2).toDouble() * 60 + wall.captured(3).toDouble();
    for (const char* what : {"User time \\(seconds\\): ([\\d.]+)", "System time \\(seconds\\): ([\\d.]+)"}) {
        const auto m = QRegularExpression(QLatin1String(what)).match(err);
        if (m.hasMatch())
            r.cpu += m.captured(1).toDouble();
    }
    const auto rss = QRegularExpression(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)")).match(err);
    if (rss.hasMatch())
        r.peakMb = rss.captured(1).toDouble() / 1024.0;
    return r;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace esc::bench
