#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "SystemTest.h"
#include "platform/FileDescriptor.h"
#include "platform/System.h"
#include "wexafoundation/collections/List.h"
#include "wexafoundation/collections/Map.h"
#include "wexafoundation/system/Date.h"
#include "wexafoundation/system/Environment.h"
#include "wexafoundation/system/Process.h"

namespace wexafoundation {
namespace {

class ProcessTest : public SystemTest {
protected:
    static IWexaString* script(const std::string& commands, const std::string& machinePath = "/script") {
        return string(support::writeFile(at(machinePath), "#!/bin/sh\n" + commands, 0755));
    }

    IWexaList* const none = IWexaMutableList::List(0);
};

TEST_F(ProcessTest, ExecuteAnswersHowTheProgramEnded) {
    EXPECT_EQ(IWexaProcess::Execute(script("[ \"$1\" = 'é; x' ] && exit $2"),
                                    IWexaList::ListWithArgs(string("é; x"), string("3"))),
              3);
    EXPECT_EQ(IWexaProcess::Execute(script("kill -9 $$"), none), 137);
    EXPECT_EQ(IWexaProcess::Execute(string(support::writeFile(at("/plain"))), none), 71);

    ASSERT_EQ(::dup2(STDERR_FILENO, 7), 7);
    EXPECT_EQ(IWexaProcess::Execute(script("[ ! -e /dev/fd/7 ]"), none), 0);
}

TEST_F(ProcessTest, WhatCannotBeAProgramOrAnArgumentIsRefused) {
    EXPECT_EQ(failureOf([&] { IWexaProcess::Execute(stringAt("/Users"), none); }),
              "WexaAccessDenied: Invalid executable: " + at("/Users") + suffix(EACCES));
    EXPECT_THROW(IWexaProcess::Detach(stringAt("/missing"), none), WexaFileNotFound);
    EXPECT_THROW(IWexaProcess::Execute(script(""), IWexaList::ListWithArgs(IWexaDate::Date())), WexaBadCast);
    EXPECT_THROW(IWexaProcess::Execute(script(""), nullptr), WexaNullPtr);
}

TEST_F(ProcessTest, ADetachedProgramRunsOnAsNobodysChild) {
    // The program cannot end before this test reads from the pipe.
    const auto pipe = at("/pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(IWexaProcess::Detach(script("echo running > $1; exit 9"), IWexaList::ListWithArgs(string(pipe))), 0);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(platform::readFile(pipe), "running\n");
}

TEST_F(ProcessTest, OpenReportsTheToolsFailure) {
    script("[ \"$*\" = good ] || exit 4", "/usr/bin/open");
    IWexaProcess::Open(string("good"));
    EXPECT_EQ(failureOf([] { IWexaProcess::Open(string("bad")); }), "WexaException: open('bad' failed: 4");
}

class EnvironmentTest : public SystemTest {
protected:
    IWexaEnvironment& environment = *IWexaEnvironment::Instance();
};

TEST_F(EnvironmentTest, TellsAboutTheProcess) {
    EXPECT_EQ(environment.ProcessId(), ::getpid());
    EXPECT_EQ(textOf(environment.MainExecutable()), platform::executablePath());

    const auto expected = testing::internal::GetArgvs();
    const IWexaList* arguments = nullptr;
    {
        const ScopedPool drainedSoon;
        arguments = environment.ProcessArguments();
    }
    EXPECT_EQ(environment.ProcessArguments(), arguments);
    EXPECT_EQ(textOf(arguments->Get(0)), expected[0]);

    environment.SetWorkingDirectory(stringAt("/Users"));
    EXPECT_EQ(textOf(environment.WorkingDirectory()), at("/Users"));
}

TEST_F(EnvironmentTest, SetsAndRemovesVariables) {
    auto* name = string("TMPDIR");
    environment.Set(name, string("/first"));
    environment.Set(name, string("/zweité"));
    EXPECT_EQ(textOf(environment.TempDirectory()), "/zweité");
    environment.Set(name, nullptr);
    EXPECT_EQ(environment.Get(name, nullptr), nullptr);
    EXPECT_EQ(textOf(environment.TempDirectory()), at("/tmp"));
}

TEST_F(EnvironmentTest, ASnapshotTakesTheFirstValueAndSkipsWhatIsMalformed) {
    const char* entries[] = {"A=1=2", "malformed", "A=3", "B=", nullptr};
    char** const real = std::exchange(environ, const_cast<char**>(entries));
    const auto* variables = environment.Snapshot();
    environ = real;
    EXPECT_TRUE(variables->Equals(IWexaMap::MapWithArgs(string("A"), string("1=2"), string("B"), string(""))))
        << textOf(variables);
}

TEST_F(EnvironmentTest, TheUsersFoldersLieInTheHome) {
    EXPECT_EQ(textOf(environment.UserName()), "ann");
    EXPECT_EQ(textOf(environment.GetAppDataDirectory(string("Tool"))), ann.home + "/Library/Application Support/Tool");
    EXPECT_EQ(textOf(environment.GetCachesDirectory(nullptr)), ann.home + "/Library/Caches");
}

TEST_F(EnvironmentTest, AUserIdWithoutAnAccountHasTheEmptyHome) {
    SKIP_UNLESS_ROOT();
    describe("self", "");
    support::runAs({"stranger", 54321, 54321}, [&] { EXPECT_EQ(textOf(environment.UserHome()), at("/var/empty")); });
}

TEST_F(EnvironmentTest, RedirectsTheStandardStreams) {
    EXPECT_EQ(std::fgetc(environment.RedirectStdInput(string(support::writeFile(at("/in"), "x")), "r")), 'x');
    EXPECT_EQ(failureOf([&] { environment.RedirectStdInput(stringAt("/no"), "r"); }),
              "WexaFileNotFound: freopen('" + at("/no") + "', 'r', stdin) failed" + suffix(ENOENT));

    support::ChildProcess([&] {
        environment.RedirectStdOutput(stringAt("/out"), "w");
        environment.RedirectStdError(stringAt("/err"), "w");
        std::fputs("output", stdout);
        std::fputs("errors", stderr);
    }).wait();
    EXPECT_EQ(support::contentOf(at("/out")), "output");
    EXPECT_EQ(support::contentOf(at("/err")), "errors");
}

}  // namespace
}  // namespace wexafoundation
