#pragma once

#include <string>
#include <utility>

#include "extensions/Tarn/TarnExtensionBase.h"

namespace CORVANE_KIVO {

// An HTML panel. The whole package is copied, under the panel's name, into the machine's Fenn folder of each suite
// that a supported product belongs to.
class CFennExtension final : public CTarnExtensionBase {
public:
    explicit CFennExtension(CExtPavoInfo descriptor);
    explicit CFennExtension(RecordedExtension record) : CTarnExtensionBase(std::move(record), ExtensionType::Fenn) {}

    bool isFennExtension() const override { return true; }

    // Where the panel goes for one suite folder.
    struct PanelPlace {
        std::string suiteFolder;
        std::string destination;
    };

    // The hash that the back end publishes for this version.
    HashResponse getOriginalHash(HashManagerDelegate* hashManager) override;
    std::pair<MoroStatus, int> validateAllFilesHash(const std::string& expectedHash,
                                                    const std::string& installedPath) override;

protected:
    // The name becomes a folder that is overwritten and deleted, so one that is not plain is refused first of all.
    MoroStatus validateExtension(const InstallRequest& request, UpdateInfo& info, bool& isEnabled) override;
    KivoStatus copyTargetFilesForInstall(const std::string& unzippedFolder, const Progress& progress, CopyFlags flags,
                                         DestFiles& files) override;
    KivoStatus copyTargetFilesForEnable(const std::string& unzippedFolder, const Progress& progress) override;
    KivoStatus checkBeforeUpdate(const std::string& unzippedFolder) override;

private:
    Result<std::vector<PanelPlace>> panelPlaces() const;
};

}  // namespace CORVANE_KIVO
