// What start-up offers that the exported functions do not show by themselves.
#include "KivoSettings.h"
#include "analytics/AnalyticsSink.h"
#include "manager/BackEndChoice.h"
#include "manager/ExtensionManager.h"
#include "manager/FolderLayout.h"
#include "manager/KivoInitCallback.h"
#include "manager/PackageMetadata.h"
#include "manager/ProductQueries.h"
#include "platform/Folders.h"
#include "products/SelkWrapper.h"
#include "support/ProductTest.h"
#include "support/Zip.h"

using namespace CORVANE_KIVO;
using namespace support;

namespace {

class SetUpTest : public ProductTest {
protected:
    // Ends the database wrapper before the manager, and both ahead of what the base class tears
    // down.
    ~SetUpTest() override {
        CKivoDBWrapper::terminate();
        CExtensionManager::terminate();
    }
};

TEST_F(SetUpTest, MarkerFilesChooseTheBackEndAndForbidTheInternet) {
    BackEndChoice::setIsProd();
    EXPECT_EQ(BackEndChoice::getPlexaHeadEndPoint(), settings::kBackEndAddress);

    // One newline at the end is cut off, so an address followed by two keeps one. A file that is
    // empty, or holds only a newline, chooses the staging address.
    const std::pair<const char*, const char*> cases[] = {
        {"", settings::kStagingBackEndAddress},
        {"\n", settings::kStagingBackEndAddress},
        {"https://a.invalid\n", "https://a.invalid"},
        {"https://a.invalid\n\n", "https://a.invalid\n"},
    };
    for (const auto& [content, address] : cases) {
        writeFile(systemCorvane + "/MORO/Configuration/StageRedirection", content);
        // The choice is made anew here, after each change of the marker and before the address is
        // asked for.
        BackEndChoice::setIsProd();
        EXPECT_EQ(BackEndChoice::getPlexaHeadEndPoint(), address);
    }

    EXPECT_TRUE(BackEndChoice::canAccessInternet());
    writeFile(ann.home + "/Library/Preferences/Corvane/MORO/NoAccessInternet");
    // Unlike the address, this answer follows its marker without another call of setIsProd().
    EXPECT_FALSE(BackEndChoice::canAccessInternet());
}

TEST_F(SetUpTest, AMissingStructureDropsOnlyTheCallbacksThatAreKept) {
    // Static because sendAnalytics gets no context, and its lambda can have no captures if it is
    // to become a function pointer. The list outlives one run, so it is cleared first.
    static std::vector<std::string> calls;
    calls.clear();
    KivoInitCallback callbacks{};
    callbacks.context = &calls;
    callbacks.progress = [](void* context, KivoUpdateProgressEvent event, int percent) {
        static_cast<std::vector<std::string>*>(context)->push_back(
            "progress " + std::to_string(static_cast<int>(event)) + ' ' + std::to_string(percent));
    };
    callbacks.sendAnalytics = [](const char*, bool) { calls.emplace_back("event"); };
    // Both callbacks answer the opposite of what holds without them, so the checks below can tell
    // whether they were asked.
    callbacks.isAppRunning = [](const char*) { return true; };
    callbacks.isEndpointAvailable = [](const char*) { return false; };

    CKivoInitCallback wrapper;
    wrapper.setInitCallback(&callbacks);
    wrapper.updateProgress(75);
    // Ends the progress reports, so the 80 never arrives, while the analytics, running and
    // endpoint callbacks stay in force.
    wrapper.setInitCallback(nullptr);
    wrapper.updateProgress(80);
    EXPECT_EQ(sendAnalyticsData({{"event.type", "debug"}}, false), kSuccess);
    EXPECT_TRUE(CSelkWrapper::isAppRunning("PNTR-25.2.0"));
    EXPECT_FALSE(CSelkWrapper::isAvailableEndPoints("any"));
    EXPECT_THAT(calls, testing::ElementsAre("progress 1 75", "event"));

    // A fresh wrapper has nothing to keep.
    CKivoInitCallback().setInitCallback(nullptr);
    // The null structure given to a new wrapper took these three callbacks away as well: no third
    // entry comes, and the answers turn to not running and available.
    sendAnalyticsData({{"event.type", "debug"}}, false);
    EXPECT_FALSE(CSelkWrapper::isAppRunning("PNTR-25.2.0"));
    EXPECT_TRUE(CSelkWrapper::isAvailableEndPoints("any"));
    EXPECT_EQ(calls.size(), 2U);
}

TEST_F(SetUpTest, AUserIsAddedOnlyWhenAskedForAndWithAnIdentity) {
    auto& user = manager().userSession();
    // A reference, so that the checks below see the row change when the user is added.
    const auto& row = context().currentUser(DbType::User);
    user.m_userName = "bob";
    int id = 0;
    EXPECT_EQ(user.addUserToDB(id), kSuccess);
    context().m_sourceName = "PluginMarketPlace";
    EXPECT_EQ(user.addUserInDBIfRequired(true, DbType::User, id), kErrNoUserGuid);

    user.m_sigraGuid = "bob-guid";
    // With false as the first argument nothing is added, though the identity is now complete, and
    // the call still succeeds.
    EXPECT_EQ(user.addUserInDBIfRequired(false, DbType::User, id), kSuccess);
    EXPECT_TRUE(row.isMissing);
    // The second round must find the row of the first: the id stays the one after Ann's, and the
    // table ends with two rows.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(user.addUserInDBIfRequired(true, DbType::User, id), kSuccess);
        EXPECT_FALSE(row.isMissing);
        EXPECT_EQ(row.id, kAnnInUserDB + 1);
    }
    EXPECT_EQ(rows("Tb_UserInfo").size(), 2U);
}

TEST_F(SetUpTest, TheUsersDatabaseCanBeMadeAfterAStartUpAsRoot) {
    take(Road::Root);
    play(bob);
    // The tokens are set up again after the change to Bob, and the root flag is cleared, before
    // the database is made in Bob's home.
    context().m_tokenManager.init();
    context().m_isRunningAsRoot = false;
    EXPECT_EQ(DatabaseSetUp::createUserDBAndSession(), kSuccess);
    EXPECT_TRUE(database().isOpen(DbType::User));
    EXPECT_TRUE(exists(bob.home + "/Library/Application Support/Corvane/MORO/Configuration/DB/MORO.db"));
}

TEST_F(SetUpTest, TheLocalConfigurationAnswersAboutMigrations) {
    writeFile(context().m_localLumoConfigPath,
              "<Configuration version='1'><MigrationPPList><product code='PNTR'/></MigrationPPList></Configuration>");
    EXPECT_TRUE(LocalLumoConfig::checkProductForMigrationOnUpdate("PNTR"));
    EXPECT_FALSE(LocalLumoConfig::checkProductForMigrationOnUpdate("ORVA"));
    manager().preferences().updateConfigProperties();
    EXPECT_EQ(manager().preferences().m_configProperties.at(kT2EMaxRetryProperty), "6");

    EXPECT_TRUE(ProductQueries::isAutoMigrationEnabled("NONE"));
    EXPECT_FALSE(ProductQueries::isAutoMigrationEnabled("ORVA"));
    // One product of this code with automigration set is enough to change the answer from false to
    // true.
    addProduct({20, "Orvo", "ORVA", "51.0.0", {{"automigration", "true"}}});
    EXPECT_TRUE(ProductQueries::isAutoMigrationEnabled("ORVA"));
}

TEST_F(SetUpTest, APackagesMetadataIsReadAndNothingStaysUnpacked) {
    const auto read = [](const std::string& name, const std::string& manifest) {
        return PackageMetadata::getHyloMetadataFromFile(writeZip(at("/tmp/" + name), {{"manifest.json", manifest}}));
    };
    const std::string manifest = R"({"id":"sketch","name":"Sketch","version":"1.0.0","manifestVersion":6,)"
                                 R"("host":{"app":"PT","minVersion":"25.0"}})";
    // The extension is matched without regard to case, and the host code PT of the manifest comes
    // out as the product code PNTR.
    const auto [status, json] = read("sketch.HLOX", manifest);
    EXPECT_EQ(status, kSuccess);
    EXPECT_THAT(json, testing::HasSubstr(R"("SAPCode":"PNTR")"));

    EXPECT_EQ(read("sketch.tarn", manifest).status, kErrUnknownPackageType);
    EXPECT_TRUE(read("broken.hlox", "{").failed());
    EXPECT_EQ(PackageMetadata::getHyloMetadataFromFile(at("/missing.hlox")).status, kErrPathNotFound);
    // Holds after the failures too: a package whose manifest cannot be parsed must leave as little
    // behind as a good one.
    EXPECT_THAT(treeOf(platform::temporaryFolder()), testing::IsEmpty());
}

}  // namespace
