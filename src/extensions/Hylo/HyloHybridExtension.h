#pragma once

#include <string>
#include <utility>

#include "extensions/Hylo/HyloExtension.h"

namespace CORVANE_KIVO {

// A Hylo plug-in with native add-ons in "<platform>/<processor>". Only this machine's are installed, and even a user's
// own plug-in lies below the machine's folder. The hash of what the marketplace installed is kept for later checks.
class CHyloHybridExtension final : public CHyloExtension {
public:
    using CHyloExtension::CHyloExtension;

    // A failure has the sub-status kErrForcefulPromptFailed; without a prompt it is kErrMissingArgument.
    MoroStatus showForcefulPrompt(KivoStatus (*prompt)()) override;
    HashResponse getOriginalHash(HashManagerDelegate* hashManager) override;

private:
    MoroStatus validateSignature(const std::string& pluginFolder) const override;
    MoroStatus validateHostPluginCompatibility() const override;
    MoroStatus copyPluginFiles(const std::string& source, const std::string& installFolder) override;
    Result<std::string> getPluginInstallPath(const std::string& folderName) const override;

    std::pair<MoroStatus, std::string> computeHash(const DestFiles& files) override;
    std::pair<MoroStatus, std::string> hashInstalledFolder(const DestFiles& files) const;
    MoroStatus saveHash(const std::string& hash, HashManagerDelegate* hashManager) override;
    KivoStatus removeHash(HashManagerDelegate* hashManager) override;
    void reportHashStep(const char* workflow, const MoroStatus& result) const;
};

}  // namespace CORVANE_KIVO
