/*
 * Runs the benchmarks that a program registers and turns reported errors into a failing exit
 * status. main takes its own options out of argv first, then sets up the platform, the
 * QApplication, the locale and the message-box handler, and only then registers and runs. The
 * parsed Options go to registerBenchmarks, and pick, configure and name turn them into sizes,
 * iteration counts and run names. Callbacks given to atShutdown gather in one shared list, which
 * main runs once the benchmarks are done.
 */
#include "benchmain.h"

#include "messagebox.h"

#include <QApplication>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace benchmain {

std::vector<int> Options::pick(const std::vector<int> &wanted) const
{
    if (wanted.empty())
        return wanted;
    // Smoke wins over --sizes: wanted {100000, 10000} gives {10000}, whatever sizes were asked
    // for.
    if (smoke)
        return {*std::min_element(wanted.begin(), wanted.end())};
    if (sizes.empty())
        return wanted;
    // Keeps the order of wanted and ignores a requested size that is not in it, so the result can
    // be empty.
    std::vector<int> kept;
    for (int size : wanted)
        if (std::find(sizes.begin(), sizes.end(), size) != sizes.end())
            kept.push_back(size);
    return kept;
}

benchmark::internal::Benchmark *configure(benchmark::internal::Benchmark *b, const Options &options)
{
    b->UseRealTime()->Unit(benchmark::kMillisecond);
    if (options.smoke)
        b->Iterations(1);
    return b;
}

namespace {
std::vector<std::function<void()>> &releases()
{
    static std::vector<std::function<void()>> list;
    return list;
}
} // namespace

void atShutdown(std::function<void()> release)
{
    releases().push_back(std::move(release));
}

benchmark::internal::Benchmark *configureManual(benchmark::internal::Benchmark *b, const Options &options)
{
    b->UseManualTime()->Unit(benchmark::kMillisecond);
    if (options.smoke)
        b->Iterations(1);
    return b;
}

std::string name(const char *benchmark, const char *variant, long long size, long long records)
{
    std::string text = std::string(benchmark) + '/' + variant + '/' + std::to_string(size);
    if (records > 0)
        text += '/' + std::to_string(records);
    return text;
}

} // namespace benchmain

namespace {

class ErrorCountingReporter final : public benchmark::ConsoleReporter
{
public:
    int errors = 0;

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.error_occurred)
                ++errors;
        ConsoleReporter::ReportRuns(runs);
    }
};

// Takes our own options out of argv before Google Benchmark reads the rest.
benchmain::Options takeOptions(int &argc, char **argv)
{
    benchmain::Options options;
    // Slot 0, the program's name, stays. kept is the next slot to fill: {prog, --smoke, --x}
    // becomes {prog, --x} with argc 2.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--smoke") == 0) {
            options.smoke = true;
        } else if (std::strncmp(arg, "--sizes=", 8) == 0) {
            const char *p = arg + 8;
            while (*p) {
                char *end = nullptr;
                const long size = std::strtol(p, &end, 10);
                if (end == p) {
                    std::fprintf(stderr, "bad --sizes list: %s\n", arg);
                    std::exit(2);
                }
                options.sizes.push_back(int(size));
                // A comma is stepped over; after anything else parsing resumes right there, so
                // "10,20" gives 10 and 20, while "10x" stops at the x with status 2.
                p = *end == ',' ? end + 1 : end;
            }
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    const benchmain::Options options = takeOptions(argc, argv);
    // Must come before the QApplication, which picks its platform when constructed. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // A box would wait for a click that never comes; it means the benchmark is wrong.
    brelo::setMessageBoxHandler([](const brelo::BoxRequest &request) -> brelo::BoxAnswer {
        std::fprintf(stderr, "unexpected message box: %s\n", qPrintable(request.text));
        std::abort();
    });

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;
    benchmain::registerBenchmarks(options);
    ErrorCountingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Runs in the order of registration. A release must not call atShutdown itself: growing the
    // list would invalidate this loop.
    for (auto &release : benchmain::releases())
        release();
    benchmark::Shutdown();
    // A benchmark that could not measure (SkipWithError) fails the run, so that the smoke
    // runs in ctest catch it.
    return reporter.errors == 0 ? 0 : 1;
}
