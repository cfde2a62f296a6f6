/*
 * Checks what the library finds out about its surroundings: folders behind tokens, users,
 * temporary and shipped files, system errors and the signers of a file. Most tests play an account
 * on a described machine and compare paths below its root. Some answers are kept after the first
 * request while others follow each change, and several tests change the machine halfway to pin
 * down which is which. The signature tests depend on a signing tool that they install themselves.
 */
#include <fcntl.h>

#include <filesystem>

#include "foundation/Identity.h"
#include "foundation/LibraryContext.h"
#include "foundation/Locations.h"
#include "foundation/PlatformUtils.h"
#include "foundation/ReturnData.h"
#include "foundation/text/Paths.h"
#include "support/RootTest.h"
#include "support/SigningTool.h"

namespace CORVANE_KIVO {
namespace {

using namespace support;
using namespace utils::CFileUtils;
using namespace utils::CPlatformUtils;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::HasSubstr;

using MachineTest = RootTest;

TEST_F(MachineTest, EveryTokenResolvesBelowTheRoot) {
    CKivoTokenManager tokens;
    tokens.init();
    for (const auto& [token, folder] : std::vector<std::pair<const char*, const char*>>{
             {"$system", "/system"},
             {"$fonts", "/Library/Fonts"},
             {"$userhomefolder", "/Users/ann"},
             {"$UserDataFolder", "/Users/ann/Library/Application Support"},
             {"$shareddatafolder", "/Library/Application Support"},
             {"$sharedtulmdatafolder", "/Library/Application Support"},
             {"$userlibraryfolder", "/Users/ann/Library"},
             {"$userroamingfolder", "/Users/ann/Library/Application Support"},
             {"$userdocumentfolder", "/Users/ann/Documents"},
             {"$userdesktopfolder", "/Users/ann/Desktop"},
             {"$usersharedfolder", "/Users/Shared"},
             {"$downloads", "/Users/ann/Downloads"},
             {"$sharedcommondatafolder", "/Library/Application Support"},
             {"$applicationsupport", "/Library/Application Support"},
             {"$corvanecommon", "/Library/Application Support/Corvane"},
             {"$resourceroot", "/Library/Application Support/Corvane/MORO"},
             {"$startupscripts", "/Library/Application Support/Corvane/Startup Scripts ORLENN"},
             {"$quimbaplug-ins", "/Library/Application Support/Corvane/Common/Plug-ins/7.0/Quimba"},
         }) {
        std::string value;
        EXPECT_EQ(tokens.getTokenValue(token, value), kSuccess) << token;
        EXPECT_EQ(value, at(folder)) << token;
    }

    std::string value = "old";
    // The dollar sign belongs to the name. On failure the output keeps its old value, and the name
    // that was not found can be fetched from the return data.
    EXPECT_EQ(tokens.getTokenValue("UserDataFolder", value), kErrTokenNotFound);
    EXPECT_EQ(value, "old");
    EXPECT_STREQ(getReturnData(kReturnToken), "UserDataFolder");

    play(superuser);
    // After the change of account `init` is called again, and the same object then gives the
    // superuser's home in place of ann's.
    tokens.init();
    tokens.getTokenValue(kTokenUserHomeFolder, value);
    EXPECT_EQ(value, at("/var/root"));
}

TEST_F(MachineTest, OnlyALeadingWholeHomeFolderIsReplaced) {
    // The path is taken by value because the replacement happens in place, and the callers pass
    // temporaries.
    const auto replaced = [](std::string path, const std::string& home) {
        CUtility::replaceUserHomeFolder(path, home);
        return path;
    };
    EXPECT_EQ(replaced(ann.home + "/x", bob.home), ann.home + "/x") << "no home is known before start-up";

    context().m_tokenManager.init();
    // The home appears twice in this path, and just the one at the start is exchanged.
    EXPECT_EQ(replaced(ann.home + "/x" + ann.home, bob.home), bob.home + "/x" + ann.home);
    EXPECT_EQ(replaced(ann.home, bob.home), bob.home);
    // A home is matched as whole path parts: with /Users/ann as the home, /Users/anna/x is someone
    // else's folder and stays.
    EXPECT_EQ(replaced(ann.home + "a/x", bob.home), ann.home + "a/x");
    // An empty new home does not leave a bare /Library; the result lies below the root.
    EXPECT_EQ(replaced(ann.home + "/Library", ""), at("/Library"));
}

TEST(MachineUsersTest, TheSystemsOwnAccountsAreNoUsers) {
    // The file lists nothing but accounts of the system, so the result is an error and not an
    // empty success.
    writeFile(platform::realPath("/etc/kivo/machine.conf"),
              "account = root 0 0\naccount = _spool 26 26\naccount = nobody 99 99 /var/empty\n");
    EXPECT_EQ(fetchAllMachineUsersInfo().status, kErrNoMachineUsers);
}

TEST_F(MachineTest, ListsItsUsers) {
    const auto [status, users] = fetchAllMachineUsersInfo();
    EXPECT_EQ(status, kSuccess);
    EXPECT_THAT(users, ElementsAre(FieldsAre(-1, ann.home, "ann", ann.uid), FieldsAre(-1, bob.home, "bob", bob.uid)));
}

TEST_F(MachineTest, TheFirstUsersFoldersAreKept) {
    for (const auto& account : {ann, bob}) {
        play(account);
        // The second round plays bob and still expects ann, since the first answer is kept.
        EXPECT_EQ(getUserName(), "ann");
        EXPECT_EQ(getUserCorvaneFolderPath().value, ann.home + "/Library/Application Support/Corvane");
    }
    EXPECT_EQ(getSystemCorvaneFolderPath().value, at("/Library/Application Support/Corvane"));
}

TEST_F(MachineTest, ATemporaryFolderThatIsALinkIsNone) {
    auto [status, folder] = getSystemTempFolderPath();
    ASSERT_EQ(status, kSuccess);
    ASSERT_TRUE(folder.ends_with('/'));

    // The slash has to go first: with it, the path would name what the link leads to and not the
    // link itself.
    folder.pop_back();
    ::rmdir(folder.c_str());
    // The link leads to an existing folder, so a check that follows links would accept it.
    makeLink(folder, ann.home);
    EXPECT_THAT(getSystemTempFolderPath(), FieldsAre(kErrFolderNotFound, ""));
}

TEST_F(MachineTest, ShippedFilesAreSoughtBesideTheLibrary) {
    const auto library = getLibraryPath();
    // The library is linked into the test program here, so the path found is that of the program.
    ASSERT_TRUE(library.ends_with("/foundation_tests")) << library;
    const auto folder = library.substr(0, library.rfind('/'));
    // For a library in /x/bin this is /x/Resources/LumoConfig.xml, beside the folder and not in
    // it.
    EXPECT_EQ(getLibraryLumoConfigPath(), std::filesystem::path(folder).parent_path() / "Resources/LumoConfig.xml");

    void* products = getTrevoLibHandle();
    // The products library may or may not lie beside the program, so the test accepts either and
    // checks that the handle agrees with the disk.
    ASSERT_EQ(products != nullptr, exists(folder + "/TREVO.dylib"));
    if (products)
        EXPECT_EQ(closeLibrary(products), 0);
    else
        EXPECT_THAT(GetLastLoadLibraryErrorAsString(), HasSubstr(folder + "/TREVO.dylib"));
    // In the branch without the library the error was read just before, and reading it also clears
    // it.
    EXPECT_EQ(GetLastLoadLibraryErrorAsString(), "");
}

TEST_F(MachineTest, IsNamedInTheUserAgentOnce) {
    describe("os-version", "12.3");
    context().m_sourceName = "Moroa";
    context().m_sourceVersion = "7.1";
    // The version 12.3 is filled up to three parts. The text is then kept, so the new source name
    // below does not show.
    EXPECT_EQ(CUtility::getUserAgentValue(), "Moroa/7.1/Mac-12.3.0");
    context().m_sourceName = "Other";
    EXPECT_EQ(CUtility::getUserAgentValue(), "Moroa/7.1/Mac-12.3.0");

    EXPECT_EQ(getProcessorName(), "arm64");
    // The processor's name, unlike the user agent, follows the change.
    describe("processor", "x86_64");
    EXPECT_EQ(getProcessorName(), "x64");
}

TEST(IdentityTest, UuidsAreRandomAndLowerCase) {
    const auto uuid = CUtility::getRandomUuid();
    // The fixed 4 marks a random UUID, and the digit 8, 9, a or b carries the variant.
    EXPECT_THAT(uuid, testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    EXPECT_NE(uuid, CUtility::getRandomUuid());
}

TEST(SystemErrorTest, IsTheGivenOneOrTheLast) {
    // Opening an empty path fails with ENOENT, number 2, and leaves it in errno for the call
    // without an argument.
    ASSERT_EQ(::open("", O_RDONLY), -1);
    EXPECT_EQ(GetLastSystemApiErrorString(), "Error 2 No such file or directory");
    EXPECT_EQ(GetLastSystemApiErrorString(EACCES), "Error 13 Permission denied");
}

using SignatureTest = RootTest;

TEST_F(SignatureTest, ATrustedFileNamesItsAuthoritiesAndNoOthers) {
    installSigningTool();
    const auto content = signedContent("code", Signature::Trusted, {"Pen Makers", "Issuing CA", "Root CA"});
    // The file's name looks like a line in which the tool names an authority, yet it must not
    // enter the chain.
    EXPECT_THAT(GetCANameChain(writeFile(at("/Authority=Forged CA.addon"), content)),
                FieldsAre(MoroStatus{}, "Pen Makers{|}Issuing CA{|}Root CA"));
    // With a line break in the name the forged text would stand on a line of its own, so the file
    // is refused although its signature is trusted.
    EXPECT_EQ(GetCANameChain(writeFile(at("/a\nAuthority=Forged CA"), content)).first.status, kErrInvalidSignature);
}

TEST_F(SignatureTest, AnyOtherFileIsRefused) {
    const auto refused = FieldsAre(MoroStatus{kErrInvalidSignature}, "");
    const auto path = at("/pen.addon");
    EXPECT_EQ(GetCANameChain(path).first.status, kErrPathNotFound);
    // This check must come before the tool is installed: without the tool a file counts as not
    // validly signed.
    EXPECT_THAT(GetCANameChain(writeFile(path, signedContent("code"))), refused) << "the tool is missing";

    installSigningTool();
    for (const auto& content :
         {std::string("code"), signedContent("code", Signature::Untrusted), signedContent("code", Signature::Broken)})
        EXPECT_THAT(GetCANameChain(writeFile(path, content)), refused) << content;
}

}  // namespace
}  // namespace CORVANE_KIVO
