/*
 * Fills the library's shared context with tokens, a source and paths, makes the folders behind
 * those paths, and resets the context when the test ends. The machine's part runs under the
 * account that the test starts with, the user's part under a switch to ann.
 */
#include "support/ContextTest.h"

#include "foundation/ReturnData.h"
#include "platform/Folders.h"
#include "privileged/HelperPlaces.h"

namespace support {

using namespace CORVANE_KIVO;

ContextTest::ContextTest() {
    auto& state = context();
    state.m_tokenManager.init();
    state.m_sourceName = "TestHost";
    state.m_sourceVersion = "1.0";

    const auto machine = platform::standardFolder(platform::MachineFolder::ApplicationSupport) + "/Corvane/MORO";
    state.m_systemZentuStorePath = makeFolder(machine + "/ZENTU Store");
    state.m_systemSharedZentuStorePath = makeFolder(machine + "/ZENTU Store/Shared");
    state.m_systemDBFolderPath = makeFolder(machine + "/Configuration/DB");
    state.m_systemDBFilePath = state.m_systemDBFolderPath + "/MoroSys.db";
    // The one folder here open to every account: the others keep makeFolder's default of 0755, in
    // which only the owner can write.
    state.m_lumoConfigFolderPath = makeFolder(machine + "/Configuration/LumoConfig", 0777);
    state.m_localLumoConfigPath = state.m_lumoConfigFolderPath + "/LumoConfigV2.xml";
    state.m_helperPlaces.library = {machine};
    // Takes the token manager's values, so init() has to come before this.
    state.m_helperPlaces.tokens = HelperPlaces::machineWide(state.m_tokenManager.values());

    // Lasts until the constructor returns, so a folder that must belong to the machine has to be
    // made above this line.
    const platform::ScopedAccount asAnn(ann);
    const auto user = platform::standardFolder(platform::UserFolder::ApplicationSupport) + "/Corvane/MORO";
    state.m_userZentuStorePath = makeFolder(user + "/ZENTU Store");
    state.m_userSharedZentuStorePath = makeFolder(user + "/ZENTU Store/Shared");
    state.m_userDBFolderPath = makeFolder(user + "/Configuration/DB");
    state.m_userDBFilePath = state.m_userDBFolderPath + "/MORO.db";
    state.m_userTempFolderPath = makeFolder(user + "/Temp");
    state.m_logFolderPath = makeFolder(user + "/Log");
}

ContextTest::~ContextTest() {
    CLibraryContext::reset();
}

std::string ContextTest::returnData(const std::string& key) {
    const char* value = getReturnData(key);
    // A std::string cannot be built from a null pointer, so a missing key gets a text of its own.
    return value ? value : "(none)";
}

}  // namespace support
