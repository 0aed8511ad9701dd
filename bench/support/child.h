#pragma once

#include <string>
#include <vector>

// Runs a bench-only program as a child process and waits for it: what start-up and memory
// need, since both are properties of a whole process.
namespace child {

struct Run
{
    double seconds = 0;     // from just before the spawn to the end of the wait
    double shownSeconds = -1; // from just before the spawn to the "shown <ns>" line, if any
    long maxRssKiB = 0;     // the child's peak resident set (getrusage's ru_maxrss)
    int exitStatus = -1;    // -1 when it did not exit normally
    std::string error;      // empty when the child exited with status 0
};

// The program runs on the offscreen platform, with the rest of the environment unchanged.
Run run(const std::string &program, const std::vector<std::string> &arguments);

} // namespace child
