/*
 * Times a piece of work in a forked child and reads the child's peak resident size from wait4, so
 * the work's memory and any crash stay out of the benchmark's own process. measureProgram makes
 * the child's work an execvp of a program, and printMeasure turns either result into one line.
 */
#include "child_measure.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pwbench {

ChildMeasure measureInChild(const std::function<bool()>& work) {
    // What is buffered is the parent's to print, not the child's as well.
    std::fflush(nullptr);
    // The clock starts before fork, so the cost of forking counts in the seconds.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    // A failed fork or wait gives the default measure: not ok, 0 s, 0 kB.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return {};
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            usage.ru_maxrss};
}

ChildMeasure measureProgram(std::vector<std::string> args, bool hideErrors) {
    return measureInChild([&] {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            if (hideErrors)
                dup2(devnull, 2);
        }
        execvp(argv[0], argv.data());
        return false;
    });
}

void printMeasure(const char* what, const ChildMeasure& m) {
    if (m.ok)
        std::printf("  %-32s %8.2f s  peak RSS %8.1f MB\n", what, m.seconds,
                    double(m.peakKb) / 1024);
    else
        std::printf("  %-32s failed or not installed\n", what);
}

} // namespace pwbench
