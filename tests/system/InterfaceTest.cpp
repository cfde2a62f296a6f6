#include <set>
#include <sstream>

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
        const auto start = declaration.rfind("\nKIVO_EXPORT");
        if (start == std::string::npos)
            continue;
        const auto end = declaration.find('(', start);
        const auto name = declaration.find_last_of(" \n*", end) + 1;
        const bool isDecorated = declaration.find("KIVO_EXPORT_DECORATED", start) != std::string::npos;
        names.insert(declaration.substr(name, end - name + isDecorated));
    }
    return names;
}

Names exportedNames() {
    Names names;
    const auto run = platform::runProcess(
        KIVO_NM, {"-D", "-C", "-j", "--defined-only", support::builtFile("bundle/lib/libKivoCoreLib.so")},
        platform::Capture::Output);
    std::istringstream symbols(run.value().output);
    for (std::string symbol; std::getline(symbols, symbol);) {
        if (symbol.starts_with("CORVANE_KIVO::"))
            symbol.erase(0, symbol.find("::") + 2);
        const auto arguments = symbol.find('(');
        names.insert(arguments == std::string::npos ? symbol : symbol.substr(0, arguments + 1));
    }
    return names;
}

TEST(InterfaceTest, TheLibraryExportsWhatItsHeaderDeclaresAndTheLogHook) {
    auto expected = declaredNames();
    expected.insert("NestoUtils::SetLogger(");
    EXPECT_THAT(exportedNames(), testing::ContainerEq(expected));
}

}  // namespace
