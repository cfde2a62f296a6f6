#include "support/ProductTest.h"

#include <utility>

#include "analytics/KivoAnalytics.h"
#include "foundation/ReturnData.h"
#include "foundation/text/Versions.h"
#include "products/SelkWrapper.h"

namespace support {

using namespace CORVANE_KIVO;

namespace {

const Host kPelloro{11,
                    "Pelloro",
                    "PLRO",
                    "21.0.0",
                    {{"familyname", "ORLENN"},
                     {"bit", "64"},
                     {"hostnameforfxrs", "PLRO"},
                     {"$pelloro", "$installfolder"},
                     {"$pelloro/configuration", "$userdatafolder/Corvane/Pelloro 21/$locale/Configuration"}},
                    {"de_DE", "en_US"}};

const Host kVantor{12,
                   "Vantor",
                   "VNTR",
                   "13.0.0",
                   {{"familyname", "ORLENN"},
                    {"suite", "2013"},
                    {"hostnameforfxrs", "VNTR"},
                    {"$vantor", "$userdatafolder/Corvane/Vantor 13/$locale/Configuration"}}};

const Host kFolvia{13,
                   "Folvia",
                   "FLVA",
                   "18.1.0",
                   {{"$folvia", "$installfolder"},
                    {"$folvia_user", "$userlibraryfolder/Preferences/Folvia 18"},
                    {"$pluginconfigfile", "$folvia_user/PluginConfig.txt"}}};

const Host kPainter{14,
                    "Painter",
                    "PNTR",
                    "25.2.0",
                    {{"bit", "64"},
                     {"hostnameforfxrs", "PNTR"},
                     {"hylohostcode", "PT"},
                     {"minmoroversion", "3.0"},
                     {"selkappid", "painter"},
                     {"$painter", "$installfolder"},
                     {"$painter_user", "$userdatafolder/Corvane/Painter 25"},
                     {"nontarnfiletype", "brush"},
                     {"brush-destination", "$painter_user/Brushes"}}};

const Host kOrvo{15,
                 "Orvo",
                 "ORVA",
                 "50.0.0",
                 {{"hylohostcode", "ORVO"},
                  {"minmoroversion", "3.0"},
                  {"selkappid", "orvo"},
                  {"supportstarn", "false"},
                  {"pluginsmigration", "1"}}};

ProductTokens entryOf(const Host& host) {
    auto entry = host.tokens;
    entry.emplace("productname", host.name);
    return entry;
}

// Whatever road is taken, lets this process write a new system database as root would.
class AsInstaller {
public:
    AsInstaller() {
        database().session(DbType::System)->execute("PRAGMA query_only = OFF");
        EXPECT_EQ(database().beginTransactionOnSystemDB(), kSuccess);
    }
    ~AsInstaller() {
        EXPECT_EQ(database().endTransactionOnSystemDB(), kSuccess);
        if (!m_wasRoot)
            database().session(DbType::System)->execute("PRAGMA query_only = ON");
        context().m_isRunningAsRoot = m_wasRoot;
        context().m_isNewSystemDB = m_wasNew;
    }

private:
    const bool m_wasRoot = std::exchange(context().m_isRunningAsRoot, true);
    const bool m_wasNew = std::exchange(context().m_isNewSystemDB, true);
};

void makeUserStore(CProductBase& product, const platform::Account& user) {
    const platform::ScopedAccount asUser(user);
    EXPECT_EQ(product.createZentuStore(), kSuccess);
}

}  // namespace

ProductTest::ProductTest() {
    setAnalyticsCallback([this](const std::string& json, bool) { m_events.push_back(parseEvent(json)); });
    setAppRunningCallback([this](const std::string& specifier) { return running.contains(specifier); });
    setIsAvailableEndPointsCallback([](const char*) { return true; });

    context().m_sessionId = "test-session";
    context().m_machineUsersInfo = utils::CFileUtils::fetchAllMachineUsersInfo().value;
    for (const auto& [type, id] : {std::pair(DbType::System, kAnnInSystemDB), {DbType::User, kAnnInUserDB}}) {
        execute(type, "INSERT INTO Tb_UserInfo VALUES(?,?,'ann-guid')", {id, ann.login});
        context().currentUser(type).id = id;
    }

    auto& virtualProduct = *(catalogue().m_pVirtualProduct = std::make_shared<CVirtualProduct>());
    {
        const AsInstaller installer;
        EXPECT_EQ(virtualProduct.saveToDB(), kSuccess);
        EXPECT_EQ(virtualProduct.init(), kSuccess);
    }
    makeUserStore(virtualProduct, ann);
    catalogue().initNonTarnFileType(kVirtualProductId, {});

    pelloro = addProduct(kPelloro);
    vantor = addProduct(kVantor);
    folvia = addProduct(kFolvia);
    painter = addProduct(kPainter);
    orvo = addProduct(kOrvo);
}

ProductTest::~ProductTest() {
    setAnalyticsCallback({});
    setAppRunningCallback({});
    resetAnalyticsInstance();
    CProductCatalogue::reset();
}

ProductTest::Product ProductTest::makeProduct(const Host& host) {
    ProductPcdInfo record;
    record.specifier = CUtility::getProductSpecifier(host.sapCode, host.version).value;
    record.installPath = makeFolder(at("/Applications/" + host.name + ' ' + CUtility::getMajorVersion(host.version)));
    for (const auto& locale : host.locales)
        record.getLocale(locale);
    record.version = host.version;
    record.displayName = "Corvane " + host.name;
    record.hyloPluginInstallFolder = host.hyloPluginInstallFolder;
    record.hyloPluginDataFolder = host.hyloPluginDataFolder;
    record.state = ProductState::Installed;
    return std::make_shared<CProduct>(record, entryOf(host), host.id);
}

ProductTest::Product ProductTest::addProduct(const Host& host) {
    auto product = makeProduct(host);
    {
        const AsInstaller installer;
        EXPECT_EQ(product->initFromLumoConfig(context().m_locale), kSuccess);
    }
    if (product->m_tokenMgr.shouldCreateZentuStoreFolder())
        makeUserStore(*product, ann);

    catalogue().m_productList.push_back(product);
    catalogue().addHyloHost(host.sapCode, CUtility::getMajorVersion(host.version) + ".0", host.tokens);
    catalogue().initNonTarnFileType(host.id, entryOf(host));
    clearReturnDataList();
    return product;
}

std::vector<Event> ProductTest::events(const std::string& type) const {
    auto found = m_events;
    std::erase_if(found, [&](const Event& event) { return event.at("event.type") != type; });
    return found;
}

}  // namespace support
