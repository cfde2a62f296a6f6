// Drives the engine as the manager does, with real packages.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "extensions/ExtensionFactory.h"
#include "extensions/HandleOperations.h"
#include "extensions/packages/ExtensionUnpackager.h"
#include "foundation/ReturnData.h"
#include "platform/Folders.h"
#include "support/ProductTest.h"
#include "support/Zip.h"

namespace engine {

using namespace CORVANE_KIVO;
using namespace support;

class EngineTest : public ProductTest {
protected:
    // What the host is asked and told. It agrees to everything until a test says otherwise.
    struct HostProcess {
        bool acceptsAgreement = true;
        bool acceptsOverwrite = true;
        std::function<KivoPPQuitClientReturn()> quit = [] { return KivoPPQuitClientReturn::Refused; };
        std::vector<int> progress;
        std::vector<std::string> prompts;
    };

    ~EngineTest() override {
        EXPECT_THAT(treeOf(platform::temporaryFolder()), testing::Each(testing::Not(testing::StartsWith("TMP_"))));
    }

    // The suffix of `fileName` chooses the kind.
    std::string package(const std::string& fileName, const ZipEntries& entries) const {
        return writeZip(at("/Users/Shared/" + fileName), entries);
    }

    // A descriptor for Painter. `body` follows the products; `attributes` go into the root.
    static ZipEntry descriptor(const std::string& name, const std::string& version, const std::string& body,
                               const std::string& attributes = "") {
        return {"package.pavo",
                "<velmor-extension id='" + name + "' name='" + name + "' version='" + version + "' " + attributes +
                    "><author "
                    "name='Ann'/><description><![CDATA[About]]></description><ui-access><![CDATA[Menu]]></ui-access>"
                    "<products><product name='Painter' version='25'/></products>" +
                    body + "</velmor-extension>"};
    }

    // The new handle is left in `handle`.
    KivoStatus install(const std::string& packagePath) {
        startCall();
        const auto packageType = CUtility::getExtensionPackageType(packagePath.substr(packagePath.rfind('.')));
        auto type = packageType == ExtensionPackageType::Tarn ? ExtensionType::Unknown : ExtensionType::Hylo;
        const auto unpacked = CExtensionUnpackager::decompressExtPackage(packagePath, type);
        if (unpacked.failed())
            return unpacked.status;
        const auto [status, extension] =
            CExtensionFactory::createExtension(unpacked.value.path(), type, packageType, false);
        if (status < 0)
            return status;
        extension->m_installSource = installSource;
        extension->m_packageType = packageType;
        UpdateInfo info;
        const auto result = extension->install({packagePath,
                                                unpacked.value.path(),
                                                &m_callback,
                                                {&m_callback, KivoUpdateProgressEvent::Install, 30, 70},
                                                hashManager,
                                                isManagerReinstall,
                                                checksSignature},
                                               info);
        handle = extension->getDBInfo();
        return result.status;
    }

    KivoStatus enable(ExtIdDbInfo which) {
        return enableExtension(which, startCall(KivoUpdateProgressEvent::Enable), userIn(which));
    }

    KivoStatus disable(ExtIdDbInfo which, ExtensionState target = ExtensionState::Disabled) {
        const auto extension = CExtensionFactory::createExtension(which);
        return extension ? extension->disable(startCall(KivoUpdateProgressEvent::Disable), true, userIn(which), target)
                         : kErrCreateExtensionFailed;
    }

    KivoStatus uninstall(ExtIdDbInfo which, bool keepData = false) {
        return uninstallExtension(which, startCall(KivoUpdateProgressEvent::Remove), hashManager, nullptr, keepData);
    }

    // NotInstalled without a mapping.
    static ExtensionState stateOf(ExtIdDbInfo which) {
        database().setExtensionDBSession(which.isSystem);
        const auto state = database().getExtState(which.extID);
        return state.failed() ? ExtensionState::NotInstalled : state.value;
    }

    HostProcess host;
    ExtIdDbInfo handle = kEmptyHandle;
    HashManagerDelegate* hashManager = nullptr;
    bool checksSignature = false;
    bool isManagerReinstall = false;  // as when the library restores an extension that it knows
    std::string installSource = "Test";

private:
    static int userIn(ExtIdDbInfo which) { return which.isSystem ? kAnnInSystemDB : kAnnInUserDB; }
    static HostProcess& hostOf(void* context) { return *static_cast<HostProcess*>(context); }

    Progress startCall(KivoUpdateProgressEvent event = KivoUpdateProgressEvent::Install) {
        clearReturnDataList();
        host.progress.clear();
        return {&m_callback, event, 0, 100};
    }

    const KivoInstallExtensionCallback m_callback{
        &host,
        [](void* context, KivoUpdateProgressEvent, int percent) { hostOf(context).progress.push_back(percent); },
        [](void* context, const char* license, const char*, const char*, const char*, const char*, const char*) {
            hostOf(context).prompts.push_back(std::string("agree: ") + license);
            return hostOf(context).acceptsAgreement;
        },
        [](void* context, const char* name) {
            hostOf(context).prompts.push_back(std::string("overwrite: ") + name);
            return hostOf(context).acceptsOverwrite;
        },
        {},
        [](void* context, KivoPointProductQuitEvent, const char* products) {
            hostOf(context).prompts.push_back(std::string("quit: ") + products);
            return hostOf(context).quit();
        }};
};

}  // namespace engine
