#include "database/BothDatabases.h"
#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "database/tables/Clauses.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace CORVANE_KIVO {
namespace {

using namespace sql::clauses;

// Goes on with a WHERE clause; readRecord takes its rows.
const std::string kSelectRecords =
    "SELECT ExtID,FilePath,ExtName,ExtIDInFile,ExtVersion,AuthorName,ExtDestType,Multilingual,PreInstalled,NeedRestart,"
    "ShowFiles,SpecialType,ForceQuit,Icon,InstalledTime,DescText,DescHref,DescSource,UpdateURL,UpdateMethod,EULA,"
    "UIAccess,ConfigChanges,HelpChanges,StoreName,Account,ExtType,InstallSource FROM Tb_ExtBasicInfo ";

void readRecord(const sql::Row& row, int& extId, CStructDBExtBasicInfo& info) {
    int destType = 0;
    std::string type;
    row.read(extId, info.FilePath, info.ExtName, info.ExtIDInFile, info.ExtVersion, info.AuthorName, destType,
             info.Multilingual, info.PreInstalled, info.NeedRestart, info.ShowFiles, info.SpecialType, info.ForceQuit,
             info.Icon, info.InstalledTime, info.DescText, info.DescHref, info.DescSource, info.UpdateURL,
             info.UpdateMethod, info.EULA, info.UIAccess, info.ConfigChanges, info.HelpChanges, info.StoreName,
             info.Account, type, info.InstallSource);
    info.ExtDestType = CUtility::getExtensionDestType(destType);
    info.ExtType = CUtility::getExtensionType(type);
}

// Fills the record, but for its ExtID, and tells whether the extension has a row.
bool readRecordById(sql::Session& session, int extId, CStructDBExtBasicInfo& info) {
    info.ExtDestType = KivoExtensionDestType::Undecided;
    info.ExtType = ExtensionType::Unknown;
    int storedId = -1;
    bool isStored = false;
    session.forEachRow(kSelectRecords + "WHERE ExtID=?", {extId}, [&](const sql::Row& row) {
        readRecord(row, storedId, info);
        isStored = true;
    });
    return isStored;
}

bool isEnabled(const std::string& stateText) {
    return CUtility::getExtensionState(stateText) == ExtensionState::Enabled;
}

}  // namespace

bool CKivoDBWrapper::isPackageCopyNamed(const std::string& path) const {
    bool isNamed = false;
    const auto status = sql::readBoth(*this, "isPackageCopyNamed", [&](const sql::Database& db) {
        isNamed = isNamed || db.session.count("SELECT COUNT(*) FROM Tb_ExtBasicInfo WHERE FilePath=?", {path}) > 0;
    });
    return status < 0 || isNamed;
}

KivoStatus CKivoDBWrapper::getExtBasicInfoById(int extId, CStructDBExtBasicInfo& info, std::vector<int>& productIds,
                                               bool* isStored) const {
    std::vector<std::tuple<int, std::string>> mappings;
    const auto status = read("getExtBasicInfoById", [&](sql::Session& session) {
        info.UserID = getCurrentUserId();
        const bool hasRow = readRecordById(session, extId, info);
        if (isStored)
            *isStored = hasRow;
        mappings =
            session.selectRows<int, std::string>("SELECT ProdID, State FROM Tb_ExtProductMap WHERE ExtID=?", {extId});
        if (!mappings.empty())
            info.Enabled = isEnabled(std::get<std::string>(mappings.front()));
    });
    if (status < 0)
        return status;

    return readSystem("getExtBasicInfoById", [&](sql::Session& session) {
        if (!mappings.empty())
            productIds.clear();
        for (const auto& [prodId, state] : mappings) {
            if (session.count("SELECT COUNT(*) FROM Tb_ProductInfo WHERE ProdID=? AND ProdState='Installed'",
                              {prodId}) > 0)
                productIds.push_back(prodId);
        }
    });
}

KivoStatus CKivoDBWrapper::getExtBasicInfobyProduct(int productId, std::vector<CStructDBExtBasicInfo>& records) const {
    return read("getExtBasicInfobyProduct", [&](sql::Session& session) {
        for (const int extId :
             session.selectColumn<int>("SELECT ExtID FROM Tb_ExtProductMap WHERE ProdID=?", {productId})) {
            CStructDBExtBasicInfo info{.ExtID = extId};
            readRecordById(session, extId, info);
            info.ExtType = ExtensionType::Unknown;
            info.InstallSource.clear();

            std::string state;
            session.selectOne(
                "SELECT UserID,State FROM Tb_ExtStatus JOIN Tb_ExtProductMap USING (ExtID) WHERE ExtID=? LIMIT 1",
                {extId}, info.UserID, state);
            info.Enabled = isEnabled(state);
            records.push_back(std::move(info));
        }
    });
}

std::pair<MoroStatus, std::vector<CStructDBExtBasicInfo>> CKivoDBWrapper::getExtBasicInfoByExtTypes(
    const std::vector<ExtensionType>& types) const {
    if (!m_session) {
        logError("Session to system DB is not started");
        return {{kErrDBNoSession, 0, "getExtBasicInfoByExtTypes failed"}, {}};
    }
    try {
        std::vector<CStructDBExtBasicInfo> records;
        for (const auto& type : CUtility::getExtensionTypesString(CUtility::getExpectedExtensionTypes(types))) {
            m_session->forEachRow(kSelectRecords + "WHERE ExtType=?", {type}, [&](const sql::Row& row) {
                auto& info = records.emplace_back();
                readRecord(row, info.ExtID, info);
            });
        }
        const MoroStatus result{records.empty() ? kErrDBNotFound : kSuccess};
        return {result, std::move(records)};
    } catch (...) {
        const auto message = "getExtBasicInfoByExtTypes  failed" + CaughtException::current().text;
        return {{logAndReturn(kErrDBException, "%s", message.c_str()), 0, message}, {}};
    }
}

KivoStatus CKivoDBWrapper::getExtL10nInfoByLocale(int extId, const std::string& locale,
                                                  CStructDBExtL10nInfo& info) const {
    return read("getExtL10nInfoBylocale", [&](sql::Session& session) {
        return sql::selectCounted(session,
                                  "SELECT COUNT(*),NameResStr,AuthorResStr,DescResStr,DescHrefResStr,DescSourceResStr,"
                                  "EULAResStr,UIAccessResStr FROM Tb_ExtL10nInfo WHERE ExtID=? and Locale=?",
                                  {extId, locale}, info.NameResStr, info.AuthorResStr, info.DescResStr,
                                  info.DescHrefResStr, info.DescSourceResStr, info.EULAResStr, info.UIAccessResStr);
    });
}

KivoStatus CKivoDBWrapper::getExtensionDestType(ExtIdDbInfo handle, KivoExtensionDestType& destType) const {
    const auto step = sql::Step(":CKivoDBWrapper::getExtensionDestType").withSmallError().withoutReturnData();
    return sql::run(step, session(dbTypeOf(handle.isSystem)), [&](sql::Session& opened) {
        opened.selectOne("SELECT ExtDestType FROM Tb_ExtBasicInfo WHERE ExtID=?", {handle.extID}, destType);
    });
}

KivoStatus CKivoDBWrapper::getEULAbyExtensionHandle(int extId, std::string& eula, bool* isStored) const {
    return read("getEULAbyExtensionHandle", [&](sql::Session& session) {
        const bool hasRow = session.selectOne("SELECT EULA FROM Tb_ExtBasicInfo WHERE ExtID=?", {extId}, eula);
        if (isStored)
            *isStored = hasRow;
    });
}

KivoStatus CKivoDBWrapper::getExtInfoForUpdate(int productId, const std::string& pavoId, int& extId,
                                               std::string& version, ExtensionState& state) const {
    return read("getExtInfoForUpdate", [&](sql::Session& session) {
        // An extension for all users may also have the user's own status row: it is still one extension.
        session.selectOne(std::string("SELECT ExtID FROM ") + kMappedExtensions +
                              " WHERE ExtIDInFile=? AND ProdID=? AND State IN ('Enabled', 'Disabled')" + kOfUser +
                              " GROUP BY ExtID",
                          {pavoId, productId, getCurrentUserId()}, extId);
        session.selectOne("SELECT ExtVersion FROM Tb_ExtBasicInfo WHERE ExtID=?", {extId}, version);
        std::string stateText;
        session.selectOne("SELECT State FROM Tb_ExtProductMap WHERE ExtID=? AND ProdID=?", {extId, productId},
                          stateText);
        state = CUtility::getExtensionState(stateText);
    });
}

}  // namespace CORVANE_KIVO
