/*
 * Spawns a program with its stdout on a pipe, reads that pipe to its end, then waits for the
 * process and collects its times, peak memory and exit status in one Run. The order matters:
 * environment and arguments are built before the clocks are read, and the pipe is drained before
 * the wait. Failures are returned in Run::error, not thrown.
 */
#include "child.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <unistd.h>
#include <cerrno>
#include <cstring>

extern char **environ;

namespace child {

Run run(const std::string &program, const std::vector<std::string> &arguments)
{
    // Prepared before the clock starts: only the child's own life is timed.
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
            env.emplace_back(*e);
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    // Pointers are taken only once env is complete, because a growing vector moves its strings.
    // env and args must outlive the spawn.
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    Run result;
    int out[2];
    if (pipe(out) != 0) {
        result.error = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);

    timespec startClock{};
    clock_gettime(CLOCK_MONOTONIC, &startClock);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go, or the read loop below would never see the end
    // of the pipe.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        result.error = "cannot start " + program + ": " + std::strerror(rc);
        return result;
    }
    // The child says little; reading to the end before waiting keeps it from ever
    // blocking on a full pipe.
    std::string said;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        // A read interrupted by a signal is retried; end of file or another error ends the loop.
        if (n > 0)
            said.append(buffer, size_t(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    // wait4 rather than waitpid, as it also returns the resource usage of this one child.
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            result.error = std::string("wait4: ") + std::strerror(errno);
            return result;
        }
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.maxRssKiB = usage.ru_maxrss;
    const std::size_t at = said.find("shown ");
    if (at != std::string::npos) {
        // Both times come from CLOCK_MONOTONIC, so they can be subtracted across processes: begun
        // 5000000000 and shown 5250000000 give 0.25 s. Without the line, shownSeconds stays -1.
        const long long shown = std::atoll(said.c_str() + at + 6);
        const long long begun = static_cast<long long>(startClock.tv_sec) * 1000000000LL + startClock.tv_nsec;
        result.shownSeconds = double(shown - begun) / 1e9;
    }
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
        if (result.exitStatus != 0)
            result.error = program + " exited with status " + std::to_string(result.exitStatus);
    } else {
        result.error = program + " did not exit normally";
    }
    return result;
}

} // namespace child
