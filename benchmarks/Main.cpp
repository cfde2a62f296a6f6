// Takes the median of each piece of work, and holds pairs of them against their limits.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

#include <benchmark/benchmark.h>

#include "Work.h"

namespace {

constexpr int kRepetitions = 3;
constexpr double kMostMegabytes = 64;
// A change of many menu items needs a tree of them and one of the host's file that holds them, so its rows come last
// and have a bound of their own.
constexpr double kMostMegabytesWithMenus = 96;
constexpr char kMenus[] = "menus";

double peakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

double peakBeforeMenus = 0;

struct Limit {
    std::string work;
    std::string floor;
    double ratio;
};

const Limit kLimits[] = {
    {"install large.tarn", "floor large.tarn", 1.5},
    {"install large.hlox", "floor large.hlox", 1.5},
    {"install many.tarn", "floor many.tarn", 1.5},
    {"install many.hlox", "floor many.hlox", 1.5},
    {"install privileged.tarn", "floor many.tarn", 3},
    {"disable many.tarn", "rm many.tarn", 5},
    {"remove many.tarn", "rm many.tarn", 5},
    {"install+remove many.tarn", "install+remove some.tarn", 12},
    {"list among 1000", "list among 100", 12},
    {"install among 1000", "install among 0", 3},
    {"start among 1000", "start among 0", 3},
    {"hash hybrid.hlox", "openssl hybrid.hlox", 1.25},
    {"install+remove menus64000.tarn", "install+remove menus4000.tarn", 20},
};

void measure(const std::string& name, std::function<double()> work) {
    const auto run = [work = std::move(work)](benchmark::State& state) {
        for ([[maybe_unused]] auto iteration : state)
            state.SetIterationTime(work());
    };
    benchmark::RegisterBenchmark(name.c_str(), run)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(kRepetitions)
        ->Unit(benchmark::kMillisecond);
}

void measure(const std::string& name, double (*work)(const std::string&), const std::string& package) {
    measure(name + ' ' + package, [=] { return work(package); });
}

// They run in this order, and the plug-ins that the last ones add stay.
void registerWork(bool withHelper) {
    for (const char* package : {"large.tarn", "large.hlox", "many.tarn", "many.hlox"}) {
        measure("floor", bench::installFloor, package);
        measure("install", bench::install, package);
    }
    if (withHelper)
        measure("install", bench::install, "privileged.tarn");
    measure("rm", bench::removalFloor, "many.tarn");
    measure("disable", bench::disable, "many.tarn");
    measure("remove", bench::remove, "many.tarn");
    measure("install+remove", bench::installAndRemove, "some.tarn");
    measure("install+remove", bench::installAndRemove, "many.tarn");
    measure("openssl", bench::hashFloor, "hybrid.hlox");
    measure("hash", bench::treeHash, "hybrid.hlox");

    for (const int others : {0, 100, 1000}) {
        const auto among = [others](const std::string& name, const std::function<double()>& work) {
            measure(name + " among " + std::to_string(others), [=] {
                bench::fillWithPlugIns(others);
                return work();
            });
        };
        among("install", [] { return bench::install("few.hlox"); });
        among("start", bench::startUp);
        if (others > 0)
            among("list", bench::listExtensions);
    }

    for (const char* items : {"4000", "64000"}) {
        const auto package = std::string(kMenus) + items + ".tarn";
        measure("install+remove " + package, [package] {
            if (peakBeforeMenus == 0)
                peakBeforeMenus = peakMegabytes();
            return bench::installAndRemove(package);
        });
    }
}

struct Medians : benchmark::BenchmarkReporter {
    bool ReportContext(const Context&) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.aggregate_name != "median")
                continue;
            milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
            std::printf("%-28s %9.1f ms\n", run.run_name.function_name.c_str(), run.GetAdjustedRealTime());
            std::fflush(stdout);
        }
    }

    std::map<std::string, double> milliseconds;
};

bool judge(const std::string& what, double figure, double limit) {
    std::printf("%-56s %7.2f  at most %5.2f%s\n", what.c_str(), figure, limit, figure <= limit ? "" : "  MISSED");
    return figure <= limit;
}

}  // namespace

int main(int count, char** arguments) try {
    benchmark::Initialize(&count, arguments);
    const bench::Host host;
    registerWork(host.canRunHelperAsRoot);
    Medians medians;
    benchmark::RunSpecifiedBenchmarks(&medians);

    std::puts("");
    bool isMet = true;
    for (const auto& [work, floor, ratio] : kLimits) {
        auto& measured = medians.milliseconds;
        const auto pair = std::string(work).append(" / ").append(floor);
        if (measured.contains(work) && measured.contains(floor))
            isMet &= judge(pair, measured[work] / measured[floor], ratio);
        else
            std::printf("%-56s not measured\n", pair.c_str());
    }
    const auto peak = peakMegabytes();
    isMet &= judge("peak memory in MB", peakBeforeMenus == 0 ? peak : peakBeforeMenus, kMostMegabytes);
    if (peakBeforeMenus != 0)
        isMet &= judge("peak memory with 64,000 menu items in MB", peak, kMostMegabytesWithMenus);
    return isMet ? EXIT_SUCCESS : EXIT_FAILURE;
} catch (const std::exception& failure) {
    std::fprintf(stderr, "kivo-bench: %s\n", failure.what());
    return EXIT_FAILURE;
}
