#include <map>

#include "Tarn/TarnTest.h"

namespace engine {
namespace {

using namespace testing;

class ExtensionBaseTest : public TarnTest {
protected:
    // Its one file is "<name>/a.txt" in Painter's user folder.
    void add(const std::string& name, const std::vector<std::string>& required = {}) {
        std::string list;
        for (const auto& other : required)
            list += "<extension name='" + other + "'/>";
        ASSERT_EQ(install(tarn({.name = name,
                                .files = "<file source='a.txt' destination='$painter_user/" + name + "'/>",
                                .elements = "<dependency>" + list + "</dependency>"})),
                  kSuccess);
        handles[name] = handle;
    }

    // The names of those that the last call reported, in its order.
    std::string changed() const {
        std::string names;
        for (int index = 0; getReturnData("extensionHandle" + std::to_string(index)); ++index) {
            for (const auto& [name, which] : handles) {
                if (returnData("extensionHandle" + std::to_string(index)) == std::to_string(which.extID))
                    names += name;
            }
        }
        return names;
    }

    // The names of the enabled ones, which alone must have their file.
    std::string working() const {
        std::string names;
        for (const auto& [name, which] : handles) {
            const bool isEnabled = stateOf(which) == ExtensionState::Enabled;
            EXPECT_EQ(exists(painterUser + '/' + name + "/a.txt"), isEnabled) << name;
            names += isEnabled ? name : "";
        }
        return names;
    }

    std::map<std::string, ExtIdDbInfo> handles;
};

TEST_F(ExtensionBaseTest, DependentsGoFirstAndRequiredExtensionsComeFirst) {
    add("A");
    add("B", {"A"});
    add("C", {"A", "B"});
    add("X");

    ASSERT_EQ(disable(handles["A"]), kSuccess);
    EXPECT_EQ(changed(), "CBA");
    EXPECT_EQ(working(), "X");

    ASSERT_EQ(enable(handles["B"]), kSuccess);
    EXPECT_EQ(changed(), "AB");
    EXPECT_EQ(working(), "ABX");
    EXPECT_TRUE(std::ranges::is_sorted(host.progress));
    EXPECT_EQ(host.progress.back(), 100);

    ASSERT_EQ(uninstall(handles["A"]), kSuccess);
    EXPECT_EQ(changed(), "CBA");
    EXPECT_THAT(rows(DbType::User, "Tb_ExtBasicInfo", "ExtName"), ElementsAre("X"));
    EXPECT_THAT(rows(DbType::User, "Tb_ExtDependency"), IsEmpty());
    EXPECT_EQ(working(), "X");
}

// P is met late, through Q, and so weighs less than Q, which requires it.
TEST_F(ExtensionBaseTest, EachExtensionWaitsForAllThatRequireItOrAllThatItRequires) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> graph = {
        {"A", {}}, {"X", {"A"}}, {"P", {"A"}}, {"Q", {"X", "P"}}, {"R1", {"Q"}}, {"R2", {"Q"}}, {"R3", {"Q"}},
    };
    for (const auto& [name, required] : graph)
        add(name, required);
    // The names in the order of the last call, which must put `first` before `then` wherever one requires the other.
    const auto expectOrder = [&](bool requiredFirst) {
        const auto order = changed();
        for (const auto& [name, required] : graph) {
            for (const auto& other : required) {
                const auto [first, then] = requiredFirst ? std::pair(other, name) : std::pair(name, other);
                EXPECT_LT(order.find(first), order.find(then)) << first << " before " << then << " in " << order;
            }
        }
    };

    ASSERT_EQ(disable(handles["A"]), kSuccess);
    EXPECT_EQ(changed().size(), 10U);
    expectOrder(false);
    ASSERT_EQ(enable(handles["R1"]), kSuccess);
    EXPECT_EQ(changed().size(), 6U);
    expectOrder(true);
    ASSERT_EQ(uninstall(handles["A"]), kSuccess);
    EXPECT_EQ(changed().size(), 10U);
    expectOrder(false);
}

TEST_F(ExtensionBaseTest, EachRequiredExtensionHasItsShareOfTheProgress) {
    add("B");
    add("C");
    add("A", {"B", "C"});
    ASSERT_EQ(disable(handles["B"]), kSuccess);

    // B gets the first third of A's 30 to 100, C, which is enabled, the second, and A itself the last.
    ASSERT_EQ(enable(handles["A"]), kSuccess);
    EXPECT_EQ(changed(), "BA");
    EXPECT_THAT(host.progress, ElementsAre(36, 48, 50, 52, 76, 95, 97, 100));
}

TEST_F(ExtensionBaseTest, EachExtensionOfACycleIsHandledOnce) {
    add("A");
    add("B", {"A"});
    add("C", {"B"});
    execute(DbType::User, "INSERT INTO Tb_ExtDependency VALUES(?,?)", {handles["A"].extID, handles["C"].extID});

    ASSERT_EQ(disable(handles["B"]), kSuccess);
    EXPECT_THAT(changed(), UnorderedElementsAre('A', 'B', 'C'));
    EXPECT_EQ(working(), "");
    ASSERT_EQ(enable(handles["B"]), kSuccess);
    EXPECT_EQ(changed(), "CAB");
    EXPECT_EQ(working(), "ABC");
    ASSERT_EQ(uninstall(handles["B"]), kSuccess);
    EXPECT_THAT(changed(), UnorderedElementsAre('A', 'B', 'C'));
    expectNoRecords(DbType::User);
}

TEST_F(ExtensionBaseTest, NothingIsEnabledWithoutTheKeptPackageOfWhatItRequires) {
    add("A");
    add("B", {"A"});
    ASSERT_EQ(disable(handles["A"]), kSuccess);
    const auto kept = keptPackage(handles["A"]);
    std::remove(kept.c_str());

    EXPECT_EQ(enable(handles["B"]), kErrPathNotFound);
    EXPECT_EQ(returnData(kReturnSourcePath), kept);
    EXPECT_EQ(working(), "");
}

// A required extension that leaves a stored path alone is enabled all the same, and so is the one that requires it.
TEST_F(ExtensionBaseTest, AStoredPathLeftAloneByARequiredExtensionStopsNoEnable) {
    add("A");
    add("B", {"A"});
    ASSERT_EQ(disable(handles["A"]), kSuccess);
    const auto elsewhere = writeFile(at("/Users/Shared/elsewhere"), "kept");
    execute(DbType::User, "UPDATE Tb_FilePath SET FilePath=? WHERE FilePath LIKE '%/A/a.txt'", {elsewhere});

    EXPECT_EQ(enable(handles["B"]), kErrStoredPathsSkipped);
    EXPECT_EQ(stateOf(handles["A"]), ExtensionState::Enabled);
    EXPECT_EQ(stateOf(handles["B"]), ExtensionState::Enabled);
    EXPECT_EQ(contentOf(elsewhere), "kept");
}

TEST_F(ExtensionBaseTest, ASharedFileStaysWhileAnEnabledExtensionUsesIt) {
    const auto file = painterUser + "/Ext/a.txt";
    ASSERT_EQ(install(tarn({.name = "A"})), kSuccess);
    const auto first = handle;
    ASSERT_EQ(install(tarn({.name = "B"})), kSuccess);

    ASSERT_EQ(disable(first), kSuccess);
    EXPECT_TRUE(exists(file));
    ASSERT_EQ(uninstall(handle), kSuccess);
    EXPECT_FALSE(exists(file));
    ASSERT_EQ(enable(first), kSuccess);
    EXPECT_TRUE(exists(file));

    ASSERT_EQ(install(tarn({.name = "B"})), kSuccess);
    ASSERT_EQ(uninstall(first), kSuccess);
    EXPECT_TRUE(exists(file));
    ASSERT_EQ(uninstall(handle), kSuccess);
    EXPECT_THAT(treeOf(painterUser), IsEmpty());
    expectNoRecords(DbType::User);
}

TEST_F(ExtensionBaseTest, NoOperationGoesOnWhileAHostThatMustQuitIsRunning) {
    const auto file = painterUser + "/Ext/a.txt";
    const std::function<KivoStatus()> operations[] = {
        [&] { return install(tarn({.attributes = "force-quit='true'"})); },
        [&] { return disable(handle); },
        [&] { return enable(handle); },
        [&] { return uninstall(handle); },
    };
    for (const auto& operation : operations) {
        const bool hadFile = exists(file);
        const auto records = allRows(DbType::User);
        running = {"PNTR-25.2.0"};
        host = {};
        EXPECT_EQ(operation(), kErrProductNotQuit);
        EXPECT_THAT(host.prompts, Contains("quit: Corvane Painter (ver 25.2.0)"));
        EXPECT_EQ(exists(file), hadFile);
        EXPECT_EQ(allRows(DbType::User), records);

        // The host is asked until the product is really gone.
        int requests = 0;
        host.quit = [&] {
            if (++requests == 2)
                running.clear();
            return KivoPPQuitClientReturn::Closed;
        };
        ASSERT_EQ(operation(), kSuccess);
        EXPECT_EQ(requests, 2);
        EXPECT_NE(exists(file), hadFile);
    }
}

TEST_F(ExtensionBaseTest, AnUnmetRequirementIsReportedWithTheFirstOneThatFailed) {
    const auto keys = {"productName", "productVersion", "productMaxVersion", "productVersionLeftOpen", "productBit"};
    const std::tuple<std::string, KivoStatus, std::string> cases[] = {
        {"<product name='Nothing' version='1'/><product name='Painter' version='25' required='true'/>", kSuccess,
         "(none)|(none)|(none)|(none)|(none)"},
        {"<product name='Vantor' version='14'/><product name='Painter' version='26' maxversion='27' "
         "required='true'/>",
         kErrRequiredProductVersion, "Vantor|14||0|0"},
        {"<product name='Painter' version='26' maxversion='27' required='true'/>", kErrRequiredProductVersion,
         "Painter|26|27|0|0"},
        {"<product name='Nothing' version='1' required='true' bit='64'/>", kErrRequiredProductMissing,
         "Nothing|1||0|2"},
        {"<product name='Nothing' version='1'/><product name='Vantor' version='14'/>", kErrNoSupportedProduct,
         "Nothing|1||0|0"},
        // A product that an earlier requirement found meets a later one as well.
        {"<product name='Painter' version='25'/><product name='Painter' version='20' required='true'/>", kSuccess,
         "(none)|(none)|(none)|(none)|(none)"},
    };
    for (const auto& [products, status, reported] : cases) {
        SCOPED_TRACE(products);
        EXPECT_EQ(install(tarn({.products = products})), status);
        std::string values;
        for (const auto* key : keys)
            values += (values.empty() ? "" : "|") + returnData(key);
        EXPECT_EQ(values, reported);
    }
    EXPECT_THAT(rows(DbType::User, "Tb_ExtProductMap", "ProdID"), ElementsAre(std::to_string(painter->m_id)));
}

TEST_F(ExtensionBaseTest, ComparesProductsAndRanksResults) {
    add("A");
    const auto forPainter = CExtensionFactory::createExtension(handle);
    EXPECT_TRUE(forPainter->productsAreTheSame({painter->m_id}));
    EXPECT_FALSE(forPainter->productsAreTheSame({vantor->m_id}));
    EXPECT_FALSE(forPainter->productsAreTheSame({painter->m_id, vantor->m_id}));
    ASSERT_EQ(install(tarn({.files = "<file source='a.txt' destination='$userhomefolder'/>", .products = ""})),
              kSuccess);
    EXPECT_TRUE(CExtensionFactory::createExtension(handle)->productsAreTheSame({kVirtualProductId}));

    const KivoStatus cases[][3] = {{-1, -2, -1}, {2, -2, -2}, {1, 2, 2}, {0, 1, 1}, {0, 3, 0}};
    for (const auto& [first, second, preferred] : cases)
        EXPECT_EQ(CExtensionBase::getPreferredStatus(first, second), preferred);
}

}  // namespace
}  // namespace engine
