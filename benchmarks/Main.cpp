// Times each piece of work beside what it is held against, and holds the ratio of their medians to its limit.
// With a word, it runs only the rows whose work names it. With "--install <package>" it only installs that package, so
// that the system calls of one install can be counted.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Work.h"

namespace {

constexpr double kMostMegabytes = 64;
// A change of many menu items needs a tree of them and one of the host's file that holds them, so its rows and those
// of many changes come last and have a bound of their own.
constexpr double kMostMegabytesWithMenus = 96;
constexpr int kRepetitions = 5;
constexpr int kRepetitionsOfTheLargest = 3;
constexpr double kOrdinaryInstall = 1.3;
constexpr double kInstallThroughTheHelper = 1.6;
// A small install has its fixed costs spread over fewer files.
constexpr double kOrdinaryInstallOfAThousand = 1.5;
constexpr double kInstallOfAThousandThroughTheHelper = 1.8;

// The work and what it is held against are timed in turns, so that a change of the machine's load hits both. A row
// that does not alternate depends on the plug-ins that the rows before it installed, and as that only grows, the
// "against" sides of all such rows are timed first, in their order, and then their works.
struct Row {
    std::string work;
    std::string against;
    double limit;
    std::function<double()> timeWork;
    std::function<double()> timeAgainst;
    int repetitions = kRepetitions;
    bool alternates = true;
};

std::function<double()> with(double (*work)(const std::string&), const std::string& package) {
    return [=] { return work(package); };
}

std::function<double()> among(int others, const std::function<double()>& work) {
    return [=] {
        bench::fillWithPlugIns(others);
        return work();
    };
}

// Packages of n files in one folder ("flat<n>") and in folders of ten below folders of a hundred ("nested<n>"), to the
// user's folder of the application and to its own ("-root"); scripts/bench makes them.
// KIVO_BENCH_FILES may name other counts of files, for a quicker run.
std::vector<int> countsOfFiles() {
    const char* named = std::getenv("KIVO_BENCH_FILES");
    std::istringstream counts(named ? named : "1000 10000 50000");
    return {std::istream_iterator<int>(counts), std::istream_iterator<int>()};
}

void addInstalls(std::vector<Row>& rows, bool withHelper) {
    for (const int files : countsOfFiles()) {
        const auto count = std::to_string(files);
        const int repetitions = files > 10000 ? kRepetitionsOfTheLargest : kRepetitions;
        for (const bool isRoots : {false, true}) {
            if (isRoots && !withHelper)
                continue;
            const auto suffix = std::string(isRoots ? "-root" : "");
            const auto folder = std::string(isRoots ? "Applications/Painter 25/"
                                                    : "Users/demo/Library/Application Support/Corvane/Painter 25/");
            const auto road = std::string(isRoots ? ", through the helper" : ", ordinary");
            const auto limit = files <= 1000
                                   ? (isRoots ? kInstallOfAThousandThroughTheHelper : kOrdinaryInstallOfAThousand)
                                   : (isRoots ? kInstallThroughTheHelper : kOrdinaryInstall);
            for (const auto& [layout, exists, title] :
                 {std::tuple{"flat", false, "new folder"}, std::tuple{"flat", true, "existing folder"},
                  std::tuple{"nested", false, "nested tree"}}) {
                const auto name = std::string(layout) + count;
                const bench::Placement placement{.package = name + suffix + ".tarn",
                                                 .payload = name + "/payload",
                                                 .destination = folder + name,
                                                 .destinationExists = exists,
                                                 .isRoots = isRoots};
                rows.push_back({.work = "install " + count + " files, " + (title + road),
                                .against = "unzip -d, cp",
                                .limit = limit,
                                .timeWork = [=] { return bench::checkedInstall(placement); },
                                .timeAgainst = [=] { return bench::strictInstallFloor(placement); },
                                .repetitions = repetitions});
            }
        }
    }
}

// They run in this order, and the plug-ins that the last ones add stay.
std::vector<Row> rowsOfWork(bool withHelper) {
    std::vector<Row> rows{
        {"install large.tarn", "the floor", 1.5, with(bench::install, "large.tarn"),
         with(bench::installFloor, "large.tarn")},
        {"install large.hlox", "the floor", 1.5, with(bench::install, "large.hlox"),
         with(bench::installFloor, "large.hlox")},
        {"install many.hlox", "the floor", 1.5, with(bench::install, "many.hlox"),
         with(bench::installFloor, "many.hlox")},
    };
    addInstalls(rows, withHelper);
    std::vector<Row> others{
        {"disable many.tarn", "rm -r", 1.5, with(bench::disable, "many.tarn"), with(bench::removalFloor, "many.tarn")},
        {"remove many.tarn", "rm -r", 1.5, with(bench::remove, "many.tarn"), with(bench::removalFloor, "many.tarn")},
        {"install+remove many.tarn", "install+remove some.tarn", 12, with(bench::installAndRemove, "many.tarn"),
         with(bench::installAndRemove, "some.tarn")},
        {"hash hybrid.hlox", "openssl", 1.25, with(bench::treeHash, "hybrid.hlox"),
         with(bench::hashFloor, "hybrid.hlox")},
        {"install among 1000", "among 0", 3, among(1000, [] { return bench::install("few.hlox"); }),
         among(0, [] { return bench::install("few.hlox"); }), kRepetitions, false},
        {"start among 1000", "among 0", 3, among(1000, bench::startUp), among(0, bench::startUp), kRepetitions, false},
        {"list among 1000", "among 100", 12, among(1000, bench::listExtensions), among(100, bench::listExtensions),
         kRepetitions, false},
    };
    rows.insert(rows.end(), others.begin(), others.end());
    return rows;
}

// Each change of these packages edits an item of its own in a host file of as many items. KIVO_BENCH_CHANGES names the
// two counts.
std::vector<Row> rowsOfChanges() {
    const char* named = std::getenv("KIVO_BENCH_CHANGES");
    std::istringstream counts(named ? named : "2500 10000");
    std::string fewer;
    std::string more;
    counts >> fewer >> more;
    std::vector<Row> rows;
    for (const auto& [name, path] : {std::pair{"menus", "Menus/Menus.xml"}, std::pair{"extensions", "Extensions.txt"},
                                     std::pair{"ftp", "FTPExtensionMapMac.txt"}}) {
        const std::string kind = name;
        const std::string file = path;
        const auto timing = [kind, file](const std::string& count) {
            return [=] { return bench::changeAndTakeBack(kind + count, file); };
        };
        auto work = "install+remove " + more;
        work += " changes of " + file;
        rows.push_back({work, fewer + " changes", 5, timing(more), timing(fewer)});
    }
    return rows;
}

std::vector<Row> rowsOfMenus() {
    auto rows = rowsOfChanges();
    rows.insert(rows.begin(),
                {"install+remove menus64000.tarn", "install+remove menus4000.tarn", 20,
                 with(bench::installAndRemove, "menus64000.tarn"), with(bench::installAndRemove, "menus4000.tarn")});
    return rows;
}

double peakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

struct Timings {
    std::vector<double> work;
    std::vector<double> against;
};

double median(std::vector<double> seconds) {
    std::ranges::sort(seconds);
    const auto middle = seconds.size() / 2;
    return seconds.size() % 2 != 0 ? seconds[middle] : (seconds[middle - 1] + seconds[middle]) / 2;
}

void repeat(int times, const std::function<double()>& work, std::vector<double>& seconds) {
    for (int time = 0; time < times; ++time)
        seconds.push_back(work());
}

bool judge(const std::string& what, double figure, double limit, const std::string& detail = "") {
    std::printf("%-72s %7.2f  at most %5.2f%s%s\n", what.c_str(), figure, limit, figure <= limit ? "" : "  MISSED",
                detail.c_str());
    std::fflush(stdout);
    return figure <= limit;
}

bool judgeRow(const Row& row, const Timings& timings) {
    const auto work = median(timings.work);
    const auto against = median(timings.against);
    char detail[64];
    std::snprintf(detail, sizeof detail, "  (%.0f ms against %.0f ms)", work * 1000, against * 1000);
    return judge(row.work + " / " + row.against, work / against, row.limit, detail);
}

bool runRows(const std::vector<Row>& rows) {
    bool isMet = true;
    std::vector<Timings> timings(rows.size());
    for (size_t index = 0; index < rows.size(); ++index) {
        const auto& row = rows[index];
        if (!row.alternates) {
            repeat(row.repetitions, row.timeAgainst, timings[index].against);
            continue;
        }
        for (int time = 0; time < row.repetitions; ++time) {
            timings[index].against.push_back(row.timeAgainst());
            timings[index].work.push_back(row.timeWork());
        }
        isMet &= judgeRow(row, timings[index]);
    }
    for (size_t index = 0; index < rows.size(); ++index) {
        if (rows[index].alternates)
            continue;
        repeat(rows[index].repetitions, rows[index].timeWork, timings[index].work);
        isMet &= judgeRow(rows[index], timings[index]);
    }
    return isMet;
}

}  // namespace

int main(int count, char** arguments) try {
    const bench::Host host;
    if (count == 3 && std::strcmp(arguments[1], "--install") == 0) {
        bench::installOnly(arguments[2]);
        return EXIT_SUCCESS;
    }
    const auto chosen = [&](std::vector<Row> rows) {
        if (count == 2)
            std::erase_if(rows, [word = std::string(arguments[1])](const Row& row) {
                return row.work.find(word) == std::string::npos;
            });
        return rows;
    };
    bool isMet = runRows(chosen(rowsOfWork(host.canRunHelperAsRoot)));
    if (!host.canRunHelperAsRoot)
        std::puts("The installs through the helper are not measured: they need root.");
    isMet &= judge("peak memory in MB", peakMegabytes(), kMostMegabytes);
    if (const auto menus = chosen(rowsOfMenus()); !menus.empty()) {
        isMet &= runRows(menus);
        isMet &= judge("peak memory with 64,000 menu items in MB", peakMegabytes(), kMostMegabytesWithMenus);
    }
    return isMet ? EXIT_SUCCESS : EXIT_FAILURE;
} catch (const std::exception& failure) {
    std::fprintf(stderr, "kivo-bench: %s\n", failure.what());
    return EXIT_FAILURE;
}
