#include <algorithm>

#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "foundation/Log.h"
#include "privileged/records/ExtensionRecords.h"
#include "privileged/records/SystemRecords.h"

namespace CORVANE_KIVO {
namespace {

// The highest id ever handed out, which outlives its extension.
constexpr char kLastExtensionId[] = "lastExtensionId";

// Both take the values of rowValues().
constexpr char kInsertRow[] =
    "INSERT INTO Tb_ExtBasicInfo(FilePath,ExtName,ExtIDInFile,ExtVersion,AuthorName,ExtDestType,Multilingual,"
    "PreInstalled,SignatureType,NeedRestart,ShowFiles,SpecialType,ForceQuit,InstalledTime,Icon,DescText,DescHref,"
    "DescSource,UpdateURL,UpdateMethod,EULA,UIAccess,ConfigChanges,HelpChanges,Publisher,StoreName,Account,ExtType,"
    "InstallSource,ExtID) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr char kUpdateRow[] =
    "UPDATE Tb_ExtBasicInfo SET FilePath=?,ExtName=?,ExtIDInFile=?,ExtVersion=?,AuthorName=?,ExtDestType=?,"
    "Multilingual=?,PreInstalled=?,SignatureType=?,NeedRestart=?,ShowFiles=?,SpecialType=?,ForceQuit=?,"
    "InstalledTime=?,Icon=?,DescText=?,DescHref=?,DescSource=?,UpdateURL=?,UpdateMethod=?,EULA=?,UIAccess=?,"
    "ConfigChanges=?,HelpChanges=?,Publisher=?,StoreName=?,Account=?,ExtType=?,InstallSource=? WHERE ExtID=?";

sql::Values rowValues(int extId, const CStructDBExtBasicInfo& info) {
    const auto kind = CUtility::getExtensionTypeString(info.ExtType);
    return {info.FilePath,      info.ExtName,
            info.ExtIDInFile,   info.ExtVersion,
            info.AuthorName,    info.ExtDestType,
            info.Multilingual,  info.PreInstalled,
            kNoSignature,       info.NeedRestart,
            info.ShowFiles,     info.SpecialType,
            info.ForceQuit,     info.InstalledTime,
            info.Icon,          info.DescText,
            info.DescHref,      info.DescSource,
            info.UpdateURL,     info.UpdateMethod,
            info.EULA,          info.UIAccess,
            info.ConfigChanges, info.HelpChanges,
            kNoPublisher,       info.StoreName,
            info.Account,       kind,
            info.InstallSource, extId};
}

}  // namespace

KivoStatus CKivoDBWrapper::saveExtBasicInfo(const CStructDBExtBasicInfo& info, int& extId) {
    logTrace("CKivoDBWrapper::saveExtBasicInfo");
    int counter = 0;
    int highestId = 0;
    const auto status = read("saveExtBasicInfo", [&](sql::Session& session) {
        session.selectOne("SELECT ParamValue FROM Tb_ConfigParam WHERE ParamName=?", {kLastExtensionId}, counter);
        session.selectOne("SELECT MAX(ExtID) FROM Tb_ExtBasicInfo", {}, highestId);
    });
    if (status < 0)
        return status;

    const bool isStored = extId > 0;
    if (!isStored)
        extId = std::max(counter, highestId) + 1;
    const int lastId = std::max({counter, highestId, extId});

    return write(
        "saveExtBasicInfo",
        [&] {
            return WriteRecords{CConfigParam::insertion(kLastExtensionId, std::to_string(lastId)),
                                CExtBasicInfo::row(extId, info, insertOrUpdate(isStored))};
        },
        [&](sql::Session& session) {
            session.execute(isStored ? kUpdateRow : kInsertRow, rowValues(extId, info));
            // Also without a counter row the highest id is kept, since its extension may be removed before the next
            // new one.
            session.execute("REPLACE INTO Tb_ConfigParam VALUES(?,?)", {kLastExtensionId, lastId});
        });
}

}  // namespace CORVANE_KIVO
