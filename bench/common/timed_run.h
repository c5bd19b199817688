#pragma once
// One run of a program, as the benchmarks compare programs side by side: its wall and processor
// time and peak memory. The program runs under time(1), whose own small process keeps the peak
// memory the program's own (a child started straight from the benchmark would inherit the
// benchmark's high-water mark at exec); the times come from the kernel's accounting of that
// child (wait4), to the microsecond where time(1) gives hundredths of a second, a tenth of a
// short run's differences (time(1)'s own start adds about a millisecond to every program alike).
// A run that fails ends the benchmark.
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace esc::bench {

struct TimedRun {
    double seconds = 0, cpu = 0, peakMb = 0;
    QString stderrText; // what the program wrote on standard error
};

inline TimedRun timedRun(const QString& program, const QStringList& args) {
    QTemporaryFile err, peak;
    if (!err.open() || !peak.open()) {
        std::fprintf(stderr, "cannot create a temporary file\n");
        std::exit(1);
    }
    std::vector<std::string> argv{"/usr/bin/time", "-f", "%M", "-o", peak.fileName().toStdString(), program.toStdString()};
    for (const QString& a : args)
        argv.push_back(a.toStdString());
    std::vector<char*> raw;
    for (std::string& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    const std::string errPath = err.fileName().toStdString();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_TRUNC, 0);
    timespec t0{}, t1{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "%s: cannot start (%d)\n", qPrintable(program), spawned);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) {
            std::fprintf(stderr, "%s: lost\n", qPrintable(program));
            std::exit(1);
        }
    clock_gettime(CLOCK_MONOTONIC, &t1);

    TimedRun r;
    r.stderrText = QString::fromLocal8Bit(err.readAll());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed:\n%s\n", qPrintable(program), qPrintable(r.stderrText));
        std::exit(1);
    }
    r.seconds = double(t1.tv_sec - t0.tv_sec) + double(t1.tv_nsec - t0.tv_nsec) / 1e9;
    r.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.peakMb = QString::fromLatin1(peak.readAll()).trimmed().toDouble() / 1024.0; // kilobytes
    return r;
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace esc::bench
