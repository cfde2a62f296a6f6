/*
 * Compares the dynamic symbols of the built library with two texts: its public header and a list
 * of exports. For the header, both sides are cut down to bare names, so parameter types don't
 * count there; for the list, the raw symbols must match whole lines. All names go through sets, so
 * neither order nor repeats matter.
 */
#include <set>
#include <sstream>
#include <vector>

#include <gmock/gmock.h>

#include "platform/ChildProcess.h"
#include "support/Files.h"

namespace {

// A name that is exported in its decorated form is followed by "(".
using Names = std::set<std::string>;

Names declaredNames() {
    Names names;
    std::istringstream header(support::contentOf(KIVO_PUBLIC_HEADER));
    for (std::string declaration; std::getline(header, declaration, ';');) {
        // The line break keeps out a mention of the macro within a line, such as its own #define.
        const auto start = declaration.rfind("\nKIVO_EXPORT");
        if (start == std::string::npos)
            continue;
        const auto end = declaration.find('(', start);
        // The star is a delimiter too, so "Item *Open(" gives "Open".
        const auto name = declaration.find_last_of(" \n*", end) + 1;
        const bool isDecorated = declaration.find("KIVO_EXPORT_DECORATED", start) != std::string::npos;
        // The bool adds one to the length, which keeps the parenthesis: "Open(" if decorated, else
        // "Open".
        names.insert(declaration.substr(name, end - name + isDecorated));
    }
    return names;
}

// The library's dynamic symbols, demangled or as they stand.
Names exportedSymbols(bool demangled) {
    // Without --defined-only, the symbols that the library imports would count as exports.
    std::vector<std::string> arguments{"-D", "-j", "--defined-only",
                                       support::builtFile("bundle/lib/libKivoCoreLib.so")};
    if (demangled)
        arguments.insert(arguments.begin(), "-C");
    const auto run = platform::runProcess(KIVO_NM, arguments, platform::Capture::Output);
    Names names;
    std::istringstream symbols(run.value().output);
    for (std::string symbol; std::getline(symbols, symbol);)
        names.insert(symbol);
    return names;
}

Names exportedNames() {
    Names names;
    for (auto symbol : exportedSymbols(true)) {
        // Other namespaces stay in the name, as the log hook's does.
        if (symbol.starts_with("CORVANE_KIVO::"))
            symbol.erase(0, symbol.find("::") + 2);
        const auto arguments = symbol.find('(');
        // Overloads fall together here: "Open(int)" and "Open(char)" both become "Open(".
        names.insert(arguments == std::string::npos ? symbol : symbol.substr(0, arguments + 1));
    }
    return names;
}

Names listedSymbols() {
    Names names;
    std::istringstream list(support::contentOf(KIVO_EXPORT_LIST));
    for (std::string line; std::getline(list, line);)
        if (!line.empty() && !line.starts_with('#'))
            names.insert(line);
    return names;
}

TEST(InterfaceTest, TheLibraryExportsWhatItsHeaderDeclaresAndTheLogHook) {
    auto expected = declaredNames();
    expected.insert("NestoUtils::SetLogger(");
    EXPECT_THAT(exportedNames(), testing::ContainerEq(expected));
}

// Decorated names carry their argument types, so this also holds the signatures of those exports.
TEST(InterfaceTest, TheLibraryExportsExactlyTheSymbolsOfItsList) {
    EXPECT_THAT(exportedSymbols(false), testing::ContainerEq(listedSymbols()));
}

}  // namespace
