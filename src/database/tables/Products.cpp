// Writes the rows of Tb_ProductInfo, and reads a product's own row back.
#include <Poco/Exception.h>
#include <Poco/String.h>

#include "database/Frame.h"
#include "database/KivoDBWrapper.h"
#include "foundation/Log.h"
#include "foundation/text/Versions.h"
#include "privileged/records/ExtensionRecords.h"
#include "privileged/records/SystemRecords.h"

namespace CORVANE_KIVO {
namespace {

constexpr char kSelectVersion[] = "SELECT ProdVersion FROM Tb_ProductInfo WHERE ProdID=?";
constexpr char kMoveMappings[] = "UPDATE Tb_ExtProductMap SET ProdID=? WHERE ProdID=?";

sql::Step writing(const char* operation) {
    return sql::Step(operation).withWording(sql::kSpacedWording);
}

bool hasRow(sql::Session& session, int prodId) {
    return session.count("SELECT COUNT(*) FROM Tb_ProductInfo WHERE ProdID=?", {prodId}) > 0;
}

// A row that is there keeps its suite.
void storeRow(sql::Session& session, const ProductData& product) {
    session.execute("INSERT INTO Tb_ProductInfo(ProdID,ProdName,DisplayName,FamilyName,ProdVersion,Specifier,AppPath,"
                    "LocaleInfo,HyloPluginInstallFolder,IsUWP,HyloPluginDataFolder,ProdState,SuiteID) "
                    "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13) "
                    "ON CONFLICT(ProdID) DO UPDATE SET ProdName=?2,DisplayName=?3,FamilyName=?4,ProdVersion=?5,"
                    "Specifier=?6,AppPath=?7,LocaleInfo=?8,HyloPluginInstallFolder=?9,IsUWP=?10,"
                    "HyloPluginDataFolder=?11,ProdState=?12",
                    {product.m_id, product.m_name, product.m_displayName, product.m_familyName, product.m_version,
                     product.m_specifier, product.m_installFolder, product.joinedLocales(),
                     product.m_hyloPluginInstallFolder, product.m_isUWP, product.m_hyloPluginDataFolder,
                     CUtility::getProductStateString(product.m_state), product.m_suite});
}

WriteRecords recordsOfRow(sql::Session& session, const ProductData& product) {
    if (hasRow(session, product.m_id))
        return {CProductInfo::row(product, QUERY_TYPE::Update)};
    WriteRecords records;
    if (int holder = 0;
        session.selectOne("SELECT ProdID FROM Tb_ProductInfo WHERE Specifier=?", {product.m_specifier}, holder))
        records.push_back(CProductInfo::deletion(holder));
    records.push_back(CProductInfo::row(product, QUERY_TYPE::Insert));
    return records;
}

// Fills all that the row of the product's specifier holds, but for locales and suite.
bool readRow(sql::Session& session, ProductData& product) {
    std::string state;
    if (!session.selectOne("SELECT ProdName,DisplayName,FamilyName,ProdVersion,ProdID,AppPath,HyloPluginInstallFolder,"
                           "IsUWP,HyloPluginDataFolder,ProdState FROM Tb_ProductInfo WHERE Specifier=? and SuiteID<=?",
                           {product.m_specifier, kLatestSuite}, product.m_name, product.m_displayName,
                           product.m_familyName, product.m_version, product.m_id, product.m_installFolder,
                           product.m_hyloPluginInstallFolder, product.m_isUWP, product.m_hyloPluginDataFolder, state))
        return false;
    product.m_state = CUtility::getProductState(state);
    return true;
}

bool agree(const ProductData& left, const ProductData& right) {
    for (const auto text : {&ProductData::m_name, &ProductData::m_displayName, &ProductData::m_familyName,
                            &ProductData::m_version, &ProductData::m_installFolder,
                            &ProductData::m_hyloPluginInstallFolder, &ProductData::m_hyloPluginDataFolder}) {
        if (Poco::icompare(left.*text, right.*text) != 0)
            return false;
    }
    return left.m_id == right.m_id && left.m_isUWP == right.m_isUWP && left.m_state == right.m_state;
}

// The helper cannot change a mapping's key, so each row is removed and made anew.
WriteRecords recordsOfMove(sql::Session& session, int newProdId, int oldProdId) {
    WriteRecords records;
    std::vector<int> extIds;
    std::vector<std::string> states;
    for (const auto& [extId, state] : session.selectRows<int, std::string>(
             "SELECT ExtID, State FROM Tb_ExtProductMap WHERE ProdID=?", {oldProdId})) {
        records.push_back(CExtProductMap::deletion(extId, oldProdId));
        extIds.push_back(extId);
        states.push_back(state);
    }
    records.push_back(CExtProductMap::insertion(extIds, std::vector(extIds.size(), newProdId), states));
    return records;
}

}  // namespace

KivoStatus CKivoDBWrapper::saveProduct(const ProductData& product) {
    logTrace("CKivoDBWrapper::saveProduct for id %d", product.m_id);
    if (product.m_id < 0)
        return kErrProductNotFound;
    if (!m_systemSession)
        return kErrDBNoSession;
    return writeSystem(
        writing("saveProduct"), [&] { return recordsOfRow(*m_systemSession, product); },
        [&](sql::Session& session) {
            std::string storedVersion;
            const bool isNew = !session.selectOne(kSelectVersion, {product.m_id}, storedVersion);
            if (isNew)
                session.execute("DELETE FROM Tb_ProductInfo WHERE Specifier=?", {product.m_specifier});
            storeRow(session, product);
            if (isNew || storedVersion != product.m_version)
                setSystemProdStateCounter(true);
        });
}

KivoStatus CKivoDBWrapper::saveVirtualProduct(const ProductData& product) {
    const ProductData row{product.m_id,         product.m_name,    product.m_displayName,
                          product.m_familyName, product.m_version, product.m_specifier};
    return writeSystem(
        writing("saveProduct"), [&] { return WriteRecords{CProductInfo::row(row, QUERY_TYPE::Insert)}; },
        [&](sql::Session& session) {
            if (hasRow(session, kVirtualProductId))
                logWarning("CKivoDBWrapper::saveProduct, Virtual Product is present in DB");
            else
                storeRow(session, row);
        });
}

KivoStatus CKivoDBWrapper::loadProduct(ProductData& product) const {
    return readSystem("loadProduct", [&](sql::Session& session) {
        auto stored = product;
        if (!readRow(session, stored))
            return kErrDBNotFound;
        stored.m_installFolder = product.m_installFolder;
        product = std::move(stored);
        return kSuccess;
    });
}

KivoStatus CKivoDBWrapper::isProdInDB(const ProductData& product, bool& isPresent) const {
    return readSystem("isProdInDB", [&](sql::Session& session) {
        auto stored = product;
        if (!readRow(session, stored)) {
            logDebug(":CKivoDBWrapper::isProdInDB : Count = 0");
            isPresent = false;
            return;
        }
        const char* specifier = product.m_specifier.c_str();
        logTrace("CKivoDBWrapper::isProdInDB:: Prod Id is: %d for product %s", stored.m_id, specifier);
        isPresent = agree(product, stored);
        logTrace("CKivoDBWrapper::isProdInDB:: isPresent: %d for product %s", isPresent, specifier);
    });
}

KivoStatus CKivoDBWrapper::saveProductState(int prodId, ProductState state) {
    const auto text = CUtility::getProductStateString(state);
    return writeSystem(
        writing("saveProductState"), [&] { return WriteRecords{CProductInfo::stateChange(prodId, text)}; },
        [&](sql::Session& session) {
            session.execute("UPDATE Tb_ProductInfo SET ProdState=? WHERE ProdID=?", {text, prodId});
        });
}

KivoStatus CKivoDBWrapper::uninstallProduct(int prodId) {
    logDebug("CKivoDBWrapper::uninstallProduct");
    return writeSystem(
        writing("uninstallProduct"), [&] { return WriteRecords{CProductInfo::deletion(prodId)}; },
        [&](sql::Session& session) {
            session.execute("DELETE FROM Tb_ProductInfo WHERE ProdID=?", {prodId});
            session.execute("DELETE FROM Tb_LumoConfig WHERE ProdID=?", {prodId});
            setSystemProdStateCounter(true);
        });
}

KivoStatus CKivoDBWrapper::updateProductSpecifier(int prodId, const std::string& sapCode, std::string& specifier) {
    const auto step = writing("CKivoDBWrapper::updateProductSpecifier").withSuffix("");
    return sql::runInTransaction(step, m_systemSession.get(), [&](sql::Session& session) {
        std::string version;
        session.selectOne(kSelectVersion, {prodId}, version);
        auto joined = CUtility::getProductSpecifier(sapCode, version);
        if (joined.failed())
            throw Poco::DataFormatException("the stored version has no parts", version);
        specifier = std::move(joined.value);
        session.execute("UPDATE Tb_ProductInfo SET Specifier=? WHERE ProdID=?", {specifier, prodId});
    });
}

KivoStatus CKivoDBWrapper::updateOrvoProductId(int newProdId, int oldProdId) {
    if (!m_systemSession)
        return kErrDBNoSession;
    const auto moveMappings = [&](sql::Session& session) { session.execute(kMoveMappings, {newProdId, oldProdId}); };

    if (LaunchTezu()) {
        const auto step = sql::Step("KivoDBWrapper::updateOrvoProductId")
                              .withSuffix(" failed while updating user DB")
                              .withWording(sql::kReaderWording);
        return sql::queue(step, [&] {
            auto records = recordsOfMove(*m_systemSession, newProdId, oldProdId);
            if (m_userSession)
                moveMappings(*m_userSession);
            return records;
        });
    }

    const auto step =
        sql::Step("updateProductInfo").withWording(sql::kTightWording).withSmallError().withoutReturnData();
    for (auto* session : getActiveDBSessions()) {
        if (const auto status = session ? sql::runInTransaction(step, session, moveMappings) : kSuccess; status < 0)
            return status;
    }
    return kSuccess;
}

}  // namespace CORVANE_KIVO
