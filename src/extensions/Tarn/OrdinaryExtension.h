#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "extensions/Tarn/TarnExtensionBase.h"

namespace CORVANE_KIVO {

class CFileCopyAnalyzer;
class CInstallPlaces;
class CMachineFolders;

// A package whose files are spread into the folders of the products that it supports.
class COrdinaryExtension : public CTarnExtensionBase {
public:
    explicit COrdinaryExtension(CExtPavoInfo descriptor)
        : CTarnExtensionBase(std::move(descriptor), ExtensionType::Pavo) {}
    explicit COrdinaryExtension(RecordedExtension record)
        : CTarnExtensionBase(std::move(record), ExtensionType::Pavo) {}

protected:
    KivoStatus checkBeforeUpdate(const std::string& unzippedFolder) override;

    // Also decides m_destType. An extension that stays disabled gets only the files that a disable leaves in place.
    KivoStatus copyTargetFilesForInstall(const std::string& unzippedFolder, const Progress& progress, CopyFlags flags,
                                         DestFiles& files) override;

    // Puts back what a disable took away.
    KivoStatus copyTargetFilesForEnable(const std::string& unzippedFolder, const Progress& progress) override;
    // The folders that the installed version recorded, by their own paths.
    std::set<std::string> recordedFolders() const;
    KivoStatus noteFoldersToMake(const DestFiles& files) const;

    KivoStatus postProcessForEnable() override { return postProcessForInstall(); }

private:
    KivoStatus readInstalledFiles();
    CFileCopyAnalyzer makeAnalyzer(const std::string& unzippedFolder) const;
    KivoStatus checkDependencyRule(KivoExtensionDestType destType) const;
    KivoStatus installFiles(const DestFiles& files, CopyFlags flags, const std::string& unzippedFolder);
    // Whether the placement may move the unpacked files into place.
    bool movesFiles() const;
    KivoStatus copyForInstall(const CDestFileInfo& file);
    static std::string makerFolderOf(const CKivoUser& user);
    static KivoStatus createFoldersFor(const CKivoUser& user, const CDestFileInfo& file);
    static KivoStatus giveTo(const CKivoUser& user, const std::string& path);
    KivoStatus checkMachineFolders(const CInstallPlaces& places, const std::vector<const CDestFileInfo*>& files,
                                   CMachineFolders& folders) const;
    KivoStatus restoreAll(const std::string& unzippedFolder, const std::vector<const CDestFileInfo*>& restored,
                          const Progress& progress);
    KivoStatus restore(const CDestFileInfo& file, const std::string& source);
    KivoStatus restoreFor(const CKivoUser& owner, const CDestFileInfo& file, const std::string& source);

    DestFiles m_installedFiles;  // of the version that was found; an update reads them before it removes their rows
};

}  // namespace CORVANE_KIVO
