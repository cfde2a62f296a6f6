/*
 * Writes small package archives into the shared folder and runs the library's install, enable,
 * disable and remove calls on them. Each of these calls starts from one template that empties the
 * record of the last call and hands the fixture over as the callback context. The library's
 * questions and progress then come back through plain function pointers into that record. An
 * install leaves its handle and texts in the fixture, and a test passes that handle on to the
 * later calls. Refusals, progress hooks and buffer contents must be set before the call that they
 * are to affect, and stay set for the next ones.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Folders.h"
#include "support/Zip.h"
#include "system/SystemTest.h"

namespace support {

// A system test with packages of every kind, and a host that answers their questions. A user is signed in.
class PackageTest : public SystemTest {
protected:
    using Texts = std::vector<std::string>;
    using Operation = CORVANE_KIVO::KivoUpdateProgressEvent;

    // The defaults alone make a complete package, so a test names only what differs. Designated
    // initializers must keep the order of these members.
    struct Pavo {
        std::string name = "Brushes";
        std::string version = "1.0";
        std::string destination = "$painter_user/Brushes";
        std::string product = "name='Painter' version='25'";
        // Raw XML, placed after the closing files tag.
        std::string elements{};
        // Raw attributes for the root tag, with their own quotes.
        std::string attributes{};
    };

    // What the host was asked and told in the last call. It agrees, and closes products, until a test says otherwise.
    struct Dialogue {
        // Compared whole with the question's word, and not reset between calls.
        std::string refused;  // "agree", "overwrite" or "quit"
        Texts prompts;
        std::vector<int> progress;
        // The last one reported. A new call does not reset it, so after a call without progress it
        // still tells of an earlier one.
        Operation operation{};
    };

    PackageTest() { sigraGuid = "ann@example"; }

    // The file name alone decides the path, so packages that must lie side by side need different
    // names.
    static std::string package(const std::string& fileName, const ZipEntries& entries) {
        return writeZip(at("/Users/Shared/" + fileName), entries);
    }

    // Each of these holds "payload", whose content is the version.
    static std::string tarn(const Pavo& pavo) {
        // The values enter the XML as they stand, which is why `product` brings its own quoted
        // attributes while the others are quoted here.
        const auto descriptor = "<velmor-extension id='" + pavo.name + "' name='" + pavo.name + "' version='" +
                                pavo.version + "' " + pavo.attributes + "><products><product " + pavo.product +
                                "/></products><files><file source='payload' destination='" + pavo.destination +
                                "'/></files>" + pavo.elements + "</velmor-extension>";
        // Name and version make the file name, as in "Brushes1.0.tarn", so two packages that
        // differ only in other members share one path.
        return package(pavo.name + pavo.version + ".tarn", {{"package.pavo", descriptor}, {"payload", pavo.version}});
    }

    // An ordinary extension whose configuration changes add PNG to the images line of each account's Extensions.txt.
    static std::string imagesTarn() {
        return tarn({.name = "Images",
                     .destination = "$userdatafolder/Corvane/Pelloro 21/Images",
                     .product = "name='Pelloro' version='21'",
                     .elements = "<configuration-changes><extensions-changes><extension-insert extension='PNG' "
                                 "description='Images'/></extensions-changes></configuration-changes>"});
    }

    static std::string fenn(const std::string& version = "1.0") {
        // The bundle id is fixed, so a second version is an update of the same extension and not a
        // new one.
        const auto manifest = "<ExtensionManifest Version='4.0' ExtensionBundleId='my.panel' ExtensionBundleVersion='" +
                              version +
                              "'><ExecutionEnvironment><HostList><Host Name='PNTR' Version='1'/></HostList>"
                              "</ExecutionEnvironment></ExtensionManifest>";
        return package("panel" + version + ".tarn", {{"FXRS/manifest.xml", manifest}, {"payload", version}});
    }

    static std::string hylo(const std::string& id = "sketch", const std::string& version = "1.0.0",
                            const std::string& hostCode = "PT") {
        return package(id + version + ".hlox", {hyloManifest(id, version, hostCode), {"payload", version}});
    }

    static std::string hybrid(const std::string& id = "native", const std::string& version = "1.0.0") {
        // Starts with a comma because it is spliced in behind the closed host object. The name
        // must match the file packed under mac/arm64.
        const auto addOn = R"(,"requiredPermissions":{"enableAddon":true},"addon":{"name":"core.hyloaddon"})";
        return package(id + version + ".hlox",
                       {hyloManifest(id, version, "PT", addOn), {"mac/arm64/core.hyloaddon"}, {"payload", version}});
    }

    // With an old profile the account counts as converted. Tells whether the user has changed.
    static bool signIn(const std::string& identity, const std::string& oldProfile = "") {
        CORVANE_KIVO::UserLoginInfo info{.accessToken = "token-secret"};
        // copy() adds no terminating zero and stops at the array's size, so a text must be shorter
        // than its array.
        identity.copy(info.sigraGuid, sizeof info.sigraGuid);
        oldProfile.copy(info.profileGuid, sizeof info.profileGuid);
        std::string(oldProfile.empty() ? "type1" : "type2e").copy(info.accountType, sizeof info.accountType);
        bool hasChanged = false;
        KivoUpateUserProfile(&info, &hasChanged);
        return hasChanged;
    }

    // The results are left in `handle`, `subError` and `message`.
    KivoStatus install(const std::string& path, const char* source = "Unknown") {
        auto callback = startCall<CORVANE_KIVO::KivoInstallExtensionCallback>();
        // The trailing pack takes the callback's further arguments and drops them.
        callback.confirmAgreement = [](void* test, const char* license, auto...) {
            return ask(test, "agree", license);
        };
        callback.confirmOverwrite = [](void* test, const char* name) { return ask(test, "overwrite", name); };
        char code[CORVANE_KIVO::kSubErrorCodeSize] = "";
        std::string text(CORVANE_KIVO::kLongTextSize, '\0');
        // Both buffers go in already filled, so a test can tell what a call writes from what it
        // leaves. The last character stays zero, so even a long filler ends inside its buffer.
        heldInBuffers.copy(code, sizeof code - 1);
        heldInBuffers.copy(text.data(), text.size() - 1);
        const auto status = KivoInstallExtension(path.c_str(), &callback, &handle, code, text.data(), source, kSession);
        subError = code;
        // Through c_str() the text ends at its first zero; assigning `text` itself would keep all
        // kLongTextSize characters.
        message = text.c_str();
        return status;
    }

    KivoStatus enable(ExtIdDbInfo which) {
        const auto callback = startCall<CORVANE_KIVO::KivoEnableExtensionCallback>();
        return KivoEnableExtension(which, &callback);
    }

    KivoStatus disable(ExtIdDbInfo which) {
        const auto callback = startCall<CORVANE_KIVO::KivoDisableExtensionCallback>();
        return KivoDisableExtension(which, &callback);
    }

    KivoStatus remove(ExtIdDbInfo which) {
        const auto callback = startCall<CORVANE_KIVO::KivoRemoveExtensionCallback>();
        return KivoRemoveExtension(which, &callback, false, false, kSession);
    }

    // A host that repeats a removal after a crash knows the extension only by its name. A failed lookup is the
    // result.
    KivoStatus removeNamed(const char* name) {
        auto found = CORVANE_KIVO::kEmptyHandle;
        // Only a negative status is a failure. On this way out no call is started, so `dialogue`
        // still shows the one before.
        if (const auto status = KivoGetExtensionHandleByName(name, &found); status < 0)
            return status;
        return remove(found);
    }

    // NotInstalled when it cannot be read.
    static CORVANE_KIVO::ExtensionState stateOf(ExtIdDbInfo which) {
        auto state = CORVANE_KIVO::ExtensionState::NotInstalled;
        KivoGetExtensionState(&which, &state);
        return state;
    }

    // Where the packages' "payload" lies on this machine, unpacked folders included.
    static Texts payloads() {
        Texts found;
        for (const auto& folder :
             {at("/Applications"), at("/Library"), platform::currentAccount().home, platform::temporaryFolder()}) {
            for (const auto& entry : treeOf(folder)) {
                // Entries are relative to their folder, so one such as "Brushes/payload" matches,
                // but a payload directly in a searched folder does not. The home is the current
                // account's, so this must run as the user whose files are meant.
                if (entry.ends_with("/payload"))
                    found.push_back(folder + '/' + entry);
            }
        }
        return found;
    }

    static constexpr char kSession[] = "session-1";

    Dialogue dialogue;
    // What the host does, in the library's call, each time it is told the progress.
    std::function<void(int percent)> onProgress;
    // The next install is given this same variable, so a test that still needs the earlier
    // extension copies it first.
    ExtIdDbInfo handle = CORVANE_KIVO::kEmptyHandle;
    std::string subError;
    std::string message;
    std::string heldInBuffers;  // by both buffers before an install

private:
    // `more` lands between the host object and the last brace, so it must be empty or begin with a
    // comma.
    static ZipEntry hyloManifest(const std::string& id, const std::string& version, const std::string& hostCode,
                                 const std::string& more = "") {
        return {"manifest.json", R"({"id":")" + id + R"(","name":")" + id + R"(","version":")" + version +
                                     R"(","manifestVersion":6,"host":{"app":")" + hostCode +
                                     R"(","minVersion":"25.0"})" + more + '}'};
    }

    static bool ask(void* test, const std::string& question, const char* subject) {
        auto& dialogue = static_cast<PackageTest*>(test)->dialogue;
        // Recorded before the answer, so a refused question is on the list too: with `refused` set
        // to "overwrite", asking about "Brushes" adds "overwrite: Brushes" and returns false.
        dialogue.prompts.push_back(question + ": " + subject);
        return question != dialogue.refused;
    }

    // The callback types differ but share these members; an install adds its two confirmations
    // afterwards.
    template <typename Callback>
    Callback startCall() {
        dialogue.prompts.clear();
        dialogue.progress.clear();
        Callback callback{};
        // Stored as a PackageTest pointer, the very type that the callbacks cast back to.
        callback.context = this;
        callback.progress = [](void* test, Operation operation, int percent) {
            auto& self = *static_cast<PackageTest*>(test);
            self.dialogue.operation = operation;
            self.dialogue.progress.push_back(percent);
            // Runs after the record is updated, so the hook sees the current percentage there.
            // Calling an empty std::function would throw.
            if (self.onProgress)
                self.onProgress(percent);
        };
        callback.quitProducts = [](void* test, CORVANE_KIVO::KivoPointProductQuitEvent, const char* products) {
            if (!ask(test, "quit", products))
                return CORVANE_KIVO::KivoPPQuitClientReturn::Refused;
            // Agreeing closes every running product, not just those named, and does so before the
            // answer goes back.
            static_cast<PackageTest*>(test)->host.running.clear();
            return CORVANE_KIVO::KivoPPQuitClientReturn::Closed;
        };
        return callback;
    }
};

}  // namespace support
