#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include "system/PackageTest.h"

namespace CORVANE_KIVO {
namespace {

using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

class AccountsTest : public PackageTest {
protected:
    KivoStatus installForAll(const std::string& path) {
        char code[kSubErrorCodeSize] = "";
        std::string text(kLongTextSize, '\0');
        return KivoInstallExtensionForAll(path.c_str(), nullptr, &handle, code, text.data(), "Unknown", kSession);
    }

    static std::string brushOf(const platform::Account& account) {
        return account.home + "/Library/Application Support/Corvane/Painter 25/Brushes/payload";
    }

    void makeCorvaneFolders() const {
        for (const auto& account : {ann, bob}) {
            const platform::ScopedAccount asOwner(account);
            makeFolder(account.home + "/Library/Application Support/Corvane");
        }
    }

    static bool has(const char* name) {
        auto found = kEmptyHandle;
        return KivoGetExtensionHandleByName(name, &found) == kSuccess;
    }

    // One for the user's database and one for the system's.
    void installUnderOldIdentity() {
        signIn("ann@example");
        ASSERT_EQ(install(brushes), kSuccess);
        ASSERT_EQ(install(shared), kSuccess);
        KivoQuitServer();
    }

    Texts migrationCounters() const {
        return query(userDB(ann),
                     "SELECT * FROM Tb_ConfigParam WHERE ParamName LIKE 'T2EMigrationCounter%' ORDER BY 1");
    }

    const std::string brushes = tarn({});
    const std::string shared = tarn({.name = "Shared", .destination = "$painter/Shared"});
    const std::string sketch = hylo();
};

TEST_F(AccountsTest, RootGivesEachAccountItsOwnFilesAndTakesThemAllAway) {
    makeCorvaneFolders();
    asUser(ann, [&] {
        EXPECT_EQ(installForAll(brushes), kErrNotRunningAsRoot);
        EXPECT_EQ(KivoRemoveExtensionForAll("Brushes", nullptr), kErrNotRunningAsRoot);
    });
    asRoot([&] {
        EXPECT_EQ(installForAll(at("/missing.tarn")), kErrPathNotFound);
        ASSERT_EQ(installForAll(brushes), kSuccess);
        EXPECT_THAT(events("install"), SizeIs(2));
        EXPECT_EQ(installForAll(at("/missing.tarn")), kErrPathNotFound);
        EXPECT_THAT(events("install"), SizeIs(2)) << "no package was read";
        for (const auto& account : {ann, bob}) {
            struct stat file {};
            ASSERT_EQ(::stat(brushOf(account).c_str(), &file), 0) << account.home;
            EXPECT_EQ(file.st_uid, account.uid);
        }

        EXPECT_EQ(KivoRemoveExtensionForAll("Brushes", nullptr), kSuccess);
        EXPECT_FALSE(exists(brushOf(ann)) || exists(brushOf(bob)) || has("Brushes"));
        EXPECT_THAT(payloads(), IsEmpty());

        ASSERT_EQ(install(shared), kSuccess);
        EXPECT_EQ(KivoRemoveExtensionForAll("Shared", nullptr), kErrCannotRemoveForAll);
        EXPECT_THAT(payloads(), SizeIs(1));
    });
}

// Root's own install edits root's own copies of the hosts' files, which are no account's. An install for all that
// follows keeps them in the extension's record, and a removal for all takes them out.
TEST_F(AccountsTest, ARemovalForAllLeavesRootsHostFilesAsTheyWere) {
    makeCorvaneFolders();
    const auto copyOf = [](const platform::Account& account) {
        return account.home + "/Library/Application Support/Corvane/Pelloro 21/en_US/Configuration/Extensions.txt";
    };
    const auto extensions = [&](const platform::Account& account) { return contentOf(copyOf(account)); };
    writeFile(copyOf(superuser), "GIF,JPG:Images\n");
    const auto withChanges = imagesTarn();
    asRoot([&] {
        ASSERT_EQ(install(withChanges), kSuccess);
        ASSERT_EQ(extensions(superuser), "GIF,JPG,PNG:Images\n");
        ASSERT_EQ(installForAll(withChanges), kSuccess);
        EXPECT_THAT(extensions(ann), testing::HasSubstr("PNG"));

        ASSERT_EQ(KivoRemoveExtensionForAll("Images", nullptr), kSuccess);
        EXPECT_FALSE(has("Images"));
        EXPECT_EQ(extensions(superuser), "GIF,JPG:Images\n");
        EXPECT_THAT(extensions(ann) + extensions(bob), testing::Not(testing::HasSubstr("PNG")));
    });
}

// Each account's pass of an update retires the earlier version in that account's home only, and root's disable and
// enable act on every account's files. What the enable makes in a home is that account's, as the install made it.
TEST_F(AccountsTest, AnUpdateForAllAndRootsDisableAndEnableServeEveryAccount) {
    makeCorvaneFolders();
    const auto rows = [&] {
        return query(systemDB, "SELECT FilePath FROM Tb_FilePath WHERE FilePath LIKE '%payload' ORDER BY 1");
    };
    const auto expectEach = [&](const char* content) {
        for (const auto& account : {ann, bob}) {
            EXPECT_EQ(exists(brushOf(account)) ? contentOf(brushOf(account)) : "", content) << account.login;
        }
    };
    const auto ownersOf = [](const platform::Account& account) {
        std::vector<uid_t> owners;
        for (auto path = std::filesystem::path(brushOf(account)); path != account.home + "/Library/Application Support";
             path = path.parent_path()) {
            struct stat facts {};
            owners.push_back(::lstat(path.c_str(), &facts) == 0 ? facts.st_uid : -1);
        }
        return owners;
    };
    const auto pens = tarn({.name = "Pens"});
    asRoot([&] {
        ASSERT_EQ(installForAll(brushes), kSuccess);
        ASSERT_EQ(installForAll(tarn({.version = "2.0"})), kSuccess);
        expectEach("2.0");
        EXPECT_THAT(rows(), ElementsAre(brushOf(ann), brushOf(bob)));

        EXPECT_EQ(disable(handle), kSuccess);
        expectEach("");
        EXPECT_EQ(enable(handle), kSuccess);
        expectEach("2.0");
        EXPECT_THAT(rows(), ElementsAre(brushOf(ann), brushOf(bob)));
        EXPECT_EQ(stateOf(handle), ExtensionState::Enabled);
        for (const auto& account : {ann, bob})
            EXPECT_THAT(ownersOf(account), testing::Each(account.uid)) << account.login;
    });
    asUser(ann, [&] { EXPECT_EQ(install(pens), kSuccess); });
}

// What of the earlier version lies in no account's home goes with the update's first recorded pass, and no later
// pass takes away what the first placed there. What the new version drops goes from every home, with its row.
TEST_F(AccountsTest, AnUpdateForAllRetiresTheEarlierFilesOutsideTheHomesOnce) {
    makeCorvaneFolders();
    const auto version = [&](const std::string& number, bool hasOldOnly) {
        std::string files = "<file source='payload' destination='$painter_user/Brushes'/>"
                            "<file source='common' destination='$painter/Brushes'/>";
        ZipEntries entries{{"payload", number}, {"common", number}};
        if (hasOldOnly) {
            files += "<file source='old' destination='$painter/Brushes'/>"
                     "<file source='dropped' destination='$painter_user/Brushes'/>";
            entries.push_back({"old", number});
            entries.push_back({"dropped", number});
        }
        entries.push_back({"package.pavo", "<velmor-extension id='Brushes' name='Brushes' version='" + number +
                                               "'><products><product name='Painter' version='25'/></products><files>" +
                                               files + "</files></velmor-extension>"});
        return package("Brushes" + number + ".tarn", entries);
    };
    const auto machine = sample::kPainter.folder() + "/Brushes";
    asRoot([&] {
        ASSERT_EQ(installForAll(version("1.0", true)), kSuccess);
        ASSERT_EQ(contentOf(machine + "/old"), "1.0");
        ASSERT_EQ(installForAll(version("2.0", false)), kSuccess);
        EXPECT_THAT(treeOf(machine), ElementsAre("common"));
        EXPECT_EQ(contentOf(machine + "/common"), "2.0");
        for (const auto& account : {ann, bob}) {
            EXPECT_EQ(contentOf(brushOf(account)), "2.0") << account.login;
            EXPECT_FALSE(exists(std::filesystem::path(brushOf(account)).replace_filename("dropped").string()))
                << account.login;
        }
        EXPECT_THAT(query(systemDB, "SELECT FilePath FROM Tb_FilePath WHERE FilePath LIKE '" + machine + "/%'"),
                    ElementsAre(machine + "/common"));
        EXPECT_THAT(query(systemDB, "SELECT FilePath FROM Tb_FilePath WHERE FilePath LIKE '%dropped'"), IsEmpty());
    });
}

// A record of which no extension can be made fails the removal at every account.
TEST_F(AccountsTest, ARemovalForAllThatFailsForEveryAccountIsAFailure) {
    makeCorvaneFolders();
    asRoot([&] {
        ASSERT_EQ(installForAll(brushes), kSuccess);
        query(systemDB, "UPDATE Tb_ExtBasicInfo SET SpecialType=99");
        EXPECT_EQ(KivoRemoveExtensionForAll("Brushes", nullptr), kErrCreateExtensionFailed);
        EXPECT_TRUE(exists(brushOf(ann)) && exists(brushOf(bob)));
    });
}

// A plug-in serves every account from its first install, and a panel cannot be installed for all.
TEST_F(AccountsTest, AnInstallForAllStopsAfterThePassOfAPluginOrAPanel) {
    asRoot([&] {
        EXPECT_EQ(installForAll(sketch), kSuccess);
        EXPECT_THAT(events("install"), SizeIs(1));
        EXPECT_TRUE(has("sketch"));

        EXPECT_EQ(installForAll(fenn()), kErrCannotInstallForAll);
        EXPECT_THAT(events("install"), SizeIs(2));
        EXPECT_EQ(handle.extID, -1);
    });
}

// The plug-in's stored path is a bare folder name, which names nothing on its own.
TEST_F(AccountsTest, APluginCannotBeRemovedForAll) {
    asRoot([&] {
        ASSERT_EQ(install(sketch), kSuccess);
        testing::internal::CaptureStdout();
        EXPECT_EQ(KivoRemoveExtensionForAll("sketch", nullptr), kErrCannotRemoveForAll);
        EXPECT_THAT(testing::internal::GetCapturedStdout(),
                    testing::HasSubstr("Do not use remove_for_all for this extension"));
        EXPECT_TRUE(has("sketch"));
    });
}

TEST_F(AccountsTest, AProfileWithoutItsPointersIsRefused) {
    asUser(ann, [&] {
        const UserLoginInfo info{};
        bool hasChanged = true;
        EXPECT_EQ(KivoUpateUserProfile(nullptr, &hasChanged), kErrMissingArgument);
        EXPECT_EQ(KivoUpateUserProfile(&info, nullptr), kErrMissingArgument);
        EXPECT_TRUE(hasChanged);
        EXPECT_EQ(KivoUpateUserProfile(&info, &hasChanged), kSuccess);
    });
}

TEST_F(AccountsTest, ASwitchOfUserParksOnesExtensionsAndRestoresTheOthers) {
    asUser(ann, [&] {
        EXPECT_TRUE(signIn("ann@example"));
        EXPECT_FALSE(signIn("ann@example"));
        ASSERT_EQ(install(brushes), kSuccess);
        ASSERT_EQ(install(sketch), kSuccess);

        EXPECT_TRUE(signIn("guest@example"));
        host = {};
        KivoSyncPluginsOnUserSwitch();
        EXPECT_FALSE(exists(brushOf(ann)));
        EXPECT_THAT(query(userDB(ann), "SELECT DISTINCT State FROM Tb_ExtProductMap"), ElementsAre("DisabledSignOut"));
        ASSERT_THAT(host.pluginInfoRefreshes, SizeIs(1));
        EXPECT_THAT(host.pluginInfoRefreshes[0], ElementsAre("PNTR", "25.2.0", "userSignIn", testing::_));
        EXPECT_EQ(host.refreshMessages, 1);

        signIn("ann@example");
        KivoSyncPluginsOnUserSwitch();
        EXPECT_TRUE(exists(brushOf(ann)));
        EXPECT_EQ(stateOf(handle), ExtensionState::Enabled);
    });
}

TEST_F(AccountsTest, AConvertedAccountGetsItsExtensionsAndThoseOfTheSystemOnceTheHelperStarts) {
    asUser(ann, [&] {
        installUnderOldIdentity();
        launcher.answerWith(kErrHelperUnavailable);
        signIn("new@example", "ann@example");
        EXPECT_FALSE(has("Brushes"));
        KivoMigrateT2EAccountPlugins();
        EXPECT_TRUE(has("Brushes"));
        EXPECT_THAT(migrationCounters(), ElementsAre(testing::EndsWith("_0|0"), testing::EndsWith("_1|1")));

        launcher.answerWith(std::nullopt);
        ASSERT_EQ(install(sketch), kSuccess);
        EXPECT_TRUE(has("Shared"));
        EXPECT_THAT(migrationCounters(), testing::Each(testing::EndsWith("|0")));
    });
}

TEST_F(AccountsTest, ALaterProcessResumesOnlyThePartOfTheMigrationThatFailed) {
    const auto migrate = [] {
        signIn("new@example", "ann@example");
        KivoMigrateT2EAccountPlugins();
    };
    asUser(ann, [&] {
        installUnderOldIdentity();
        launcher.answerWith(kErrHelperUnavailable);
        migrate();
        launcher.answerWith(std::nullopt);
    });
    asUser(ann, [&] {
        for (int call = 0; call < 2; ++call) {
            migrate();
            EXPECT_TRUE(has("Shared"));
            EXPECT_THAT(events("t2eMigration"), SizeIs(2)) << "the start and the end of the system's part, once";
        }
    });
}

TEST_F(AccountsTest, WhatWaitsForTheHelperIsNotGivenToTheNextUserWhoSignsIn) {
    asUser(ann, [&] {
        installUnderOldIdentity();
        launcher.answerWith(kErrHelperUnavailable);
        signIn("new@example", "ann@example");
        KivoMigrateT2EAccountPlugins();

        launcher.answerWith(std::nullopt);
        signIn("guest@example");
        ASSERT_EQ(install(sketch), kSuccess);
        EXPECT_FALSE(has("Shared"));
    });
}

TEST_F(AccountsTest, WithoutAnIdentityNothingIsMigratedAndTheAttemptsEndAtTheLimit) {
    asUser(ann, [&] {
        installUnderOldIdentity();
        signIn("", "ann@example");
        for (int attempt = 0; attempt < 7; ++attempt)
            KivoMigrateT2EAccountPlugins();
        EXPECT_THAT(query(userDB(ann), "SELECT * FROM Tb_ExtStatus WHERE UserID = -1"), IsEmpty());
        EXPECT_THAT(migrationCounters(), testing::Contains(testing::EndsWith("_0|6")));
    });
}

// A file that takes the package's name while root serves the first account is none of the install's: every account's
// pass and the kept copy have the package that lay there when the call began.
TEST_F(AccountsTest, EveryPassOfAnInstallForAllReadsThePackageThatWasNamed) {
    makeCorvaneFolders();
    const auto other = tarn({.version = "9.0"});
    const auto named = writeFile(at("/Users/Shared/Brushes.tarn"), contentOf(brushes));
    struct Swap {
        std::string from, to;
        bool isDone = false;
    } swap{other, named};
    KivoInstallExtensionCallback callback{};
    callback.context = &swap;
    callback.progress = [](void* context, KivoUpdateProgressEvent, int) {
        auto& pending = *static_cast<Swap*>(context);
        if (!std::exchange(pending.isDone, true))
            std::filesystem::rename(pending.from, pending.to);
    };
    asRoot([&] {
        char code[kSubErrorCodeSize] = "";
        std::string text(kLongTextSize, '\0');
        ASSERT_EQ(KivoInstallExtensionForAll(named.c_str(), &callback, &handle, code, text.data(), "Unknown", kSession),
                  kSuccess);
        EXPECT_TRUE(swap.isDone);
    });
    for (const auto& account : {ann, bob}) {
        EXPECT_EQ(contentOf(brushOf(account)), "1.0") << account.login;
    }
    const auto kept = query(systemDB, "SELECT FilePath FROM Tb_ExtBasicInfo");
    ASSERT_THAT(kept, SizeIs(1));
    EXPECT_TRUE(contentOf(kept[0]) == contentOf(brushes)) << "the kept copy is another package";
}

// What root installed for all is every account's, and only root changes it: an account's call that would change it is
// refused before anything changes, and one that would change nothing answers so. Root's removal then takes it all
// away, also where an account has deleted her own copy meanwhile.
TEST_F(AccountsTest, AnAccountsCallsOnWhatRootInstalledForAllChangeNothing) {
    makeCorvaneFolders();
    const auto machine = sample::kPainter.folder() + "/Brushes/common";
    const auto brushesWith = [](const std::string& fileName, const std::string& files) {
        return package(fileName,
                       {{"payload", "1.0"},
                        {"common", "1.0"},
                        {"package.pavo", "<velmor-extension id='Brushes' name='Brushes' version='1.0'>"
                                         "<products><product name='Painter' version='25'/></products><files>" +
                                             files + "</files></velmor-extension>"}});
    };
    const auto inHomes = "<file source='payload' destination='$painter_user/Brushes'/>";
    const auto inMachine = "<file source='common' destination='$painter/Brushes'/>";
    const struct {
        const char* kind;
        std::string package;
        bool isInMachine;
    } cases[] = {
        {"per-user", brushes, false},
        {"mixed", brushesWith("Mixed.tarn", std::string(inHomes) + inMachine), true},
    };
    const auto update = tarn({.version = "2.0"});
    const auto rows = [&] {
        return query(systemDB, "SELECT FilePath FROM Tb_FilePath WHERE FilePath LIKE '%/Brushes/%' UNION ALL SELECT "
                               "UserID FROM Tb_ExtStatus");
    };
    const auto forAll = [] {
        auto found = kEmptyHandle;
        EXPECT_EQ(KivoGetExtensionHandleByName("Brushes", &found), kSuccess);
        return found;
    };
    // What lies only in the machine's folders is no install for all.
    asRoot([&] { EXPECT_EQ(installForAll(brushesWith("Machine.tarn", inMachine)), kErrCannotInstallForAll); });
    EXPECT_THAT(rows(), IsEmpty());

    for (const auto& with : cases) {
        SCOPED_TRACE(with.kind);
        const auto expectAsInstalled = [&](const Texts& installed, bool isEnabled) {
            EXPECT_EQ(rows(), installed);
            for (const auto& account : {ann, bob}) {
                EXPECT_EQ(exists(brushOf(account)), isEnabled) << account.login;
                asUser(account, [&] {
                    EXPECT_EQ(stateOf(forAll()), isEnabled ? ExtensionState::Enabled : ExtensionState::Disabled);
                });
                EXPECT_THAT(query(userDB(account), "SELECT ExtID FROM Tb_ExtBasicInfo"), IsEmpty()) << account.login;
            }
            EXPECT_EQ(exists(machine), with.isInMachine && isEnabled);
        };
        asRoot([&] { ASSERT_EQ(installForAll(with.package), kSuccess); });
        const auto installed = rows();
        const int painter = std::stoi(query(systemDB, "SELECT ProdID FROM Tb_ExtProductMap").at(0));
        // The switch for one product acts in the database that is current, here the machine's.
        const auto disableForPainter = [&](ExtIdDbInfo found) {
            EXPECT_TRUE(found.isSystem && stateOf(found) != ExtensionState::Unknown);
            return disableExtensionByExtHandleAndProdId(found.extID, painter);
        };
        asUser(ann, [&] {
            EXPECT_EQ(install(with.package), kSuccess) << "she has it already";
            EXPECT_EQ(install(update), kErrReinstallNeedsRoot);
            EXPECT_EQ(disable(forAll()), kErrNotRunningAsRoot);
            EXPECT_EQ(disableForPainter(forAll()), kErrNotRunningAsRoot);
            const auto found = forAll();
            EXPECT_EQ(KivoSetExtensionState(&found, ExtensionState::Disabled), kErrExtensionNotFound)
                << "not a plug-in";
            EXPECT_EQ(enable(forAll()), kSuccess) << "it is enabled already";
            EXPECT_EQ(remove(forAll()), kErrNotRunningAsRoot);
        });
        expectAsInstalled(installed, true);

        asRoot([&] { ASSERT_EQ(disable(forAll()), kSuccess); });
        asUser(ann, [&] {
            EXPECT_EQ(install(with.package), kErrReinstallNeedsRoot) << "it would be enabled for all";
            EXPECT_EQ(enable(forAll()), kErrNotRunningAsRoot);
            EXPECT_EQ(disable(forAll()), kSuccess) << "it is disabled already";
            EXPECT_EQ(disableForPainter(forAll()), kSuccess) << "it is disabled already";
        });
        asUser(ann, [&] {
            const int launches = launcher.launchCount();
            EXPECT_EQ(disableForPainter(forAll()), kSuccess);
            EXPECT_EQ(launcher.launchCount(), launches) << "a switch that changes nothing needs no helper";
        });
        expectAsInstalled(installed, false);

        asRoot([&] { ASSERT_EQ(enable(forAll()), kSuccess); });
        std::filesystem::remove(brushOf(ann));
        asRoot([&] { EXPECT_EQ(KivoRemoveExtensionForAll("Brushes", nullptr), kSuccess); });
        for (const auto& account : {ann, bob})
            asUser(account, [&] { EXPECT_FALSE(has("Brushes")) << account.login; });
        EXPECT_FALSE(exists(brushOf(bob)) || exists(machine));
        EXPECT_THAT(rows(), IsEmpty());
    }
}

// Her recursive disable and removal reach root's extension for all users, which requires hers as her other one does:
// they are refused before they change anything.
TEST_F(AccountsTest, HerCallsThatReachRootsExtensionThroughItsRequirementAreRefusedBeforeAnyChange) {
    SKIP_UNLESS_ROOT();
    makeCorvaneFolders();
    const auto base = tarn({.name = "Base", .destination = "$painter/Base"});
    const auto addOn = tarn({.name = "AddOn", .destination = "$painter/AddOn"});
    asUser(ann, [&] {
        ASSERT_EQ(install(base), kSuccess);
        ASSERT_EQ(install(addOn), kSuccess);
    });
    asRoot([&] { ASSERT_EQ(installForAll(brushes), kSuccess); });
    const auto idOf = [&](const char* name) {
        return query(systemDB, std::string("SELECT ExtID FROM Tb_ExtBasicInfo WHERE ExtName='") + name + '\'').at(0);
    };
    query(systemDB, "INSERT INTO Tb_ExtDependency VALUES (" + idOf("AddOn") + ',' + idOf("Base") + "),(" +
                        idOf("Brushes") + ',' + idOf("Base") + ')');
    const auto records = [&] {
        return query(systemDB, "SELECT ExtName || State FROM Tb_ExtBasicInfo JOIN Tb_ExtProductMap USING (ExtID) UNION "
                               "ALL SELECT FilePath FROM Tb_FilePath ORDER BY 1");
    };
    const auto before = records();
    for (const bool isRemoval : {false, true}) {
        for (int time = 0; time < 2; ++time) {
            asUser(ann, [&] {
                auto found = kEmptyHandle;
                ASSERT_EQ(KivoGetExtensionHandleByName("Base", &found), kSuccess);
                EXPECT_EQ(isRemoval ? remove(found) : disable(found), kErrNotRunningAsRoot);
            });
        }
    }
    EXPECT_EQ(records(), before);
    for (const auto* name : {"/Base/payload", "/AddOn/payload"})
        EXPECT_TRUE(exists(sample::kPainter.folder() + name)) << name;
    EXPECT_TRUE(exists(brushOf(ann)));
}

// Root's install for all over an account's own install of the same extension takes her record over, so that root's
// removal for all leaves no account's list naming it and no row naming its files.
TEST_F(AccountsTest, AnInstallForAllTakesOverAnAccountsOwnRecordOfIt) {
    makeCorvaneFolders();
    const auto rowsOf = [](const std::string& database) {
        return query(database, "SELECT FilePath FROM Tb_FilePath WHERE FilePath LIKE '%/Brushes%' UNION ALL SELECT "
                               "ExtName FROM Tb_ExtBasicInfo");
    };
    asUser(ann, [&] { ASSERT_EQ(install(brushes), kSuccess); });
    ASSERT_THAT(rowsOf(userDB(ann)), testing::Contains("Brushes"));
    asRoot([&] { ASSERT_EQ(installForAll(brushes), kSuccess); });
    EXPECT_THAT(rowsOf(userDB(ann)), IsEmpty());
    asUser(ann, [&] {
        auto forAll = kEmptyHandle;
        ASSERT_EQ(KivoGetExtensionHandleByName("Brushes", &forAll), kSuccess);
        EXPECT_EQ(remove(forAll), kErrNotRunningAsRoot);
    });
    EXPECT_EQ(contentOf(brushOf(ann)), "1.0");

    asRoot([&] { EXPECT_EQ(KivoRemoveExtensionForAll("Brushes", nullptr), kSuccess); });
    for (const auto& account : {ann, bob}) {
        asUser(account, [&] { EXPECT_FALSE(has("Brushes")); });
        EXPECT_FALSE(exists(brushOf(account))) << account.login;
        EXPECT_THAT(rowsOf(userDB(account)), IsEmpty()) << account.login;
    }
    EXPECT_THAT(rowsOf(systemDB), IsEmpty());
}

// The shared folder is no one's home: what an account puts there is hers to change, and so it is for root through an
// ordinary host.
TEST_F(AccountsTest, WhatAnAccountPutsInTheSharedFolderIsHersToChange) {
    const auto inShared = [](const std::string& version) {
        return tarn({.name = "SoKit", .version = version, .destination = "$usersharedfolder/SoKit"});
    };
    const auto first = inShared("1.0");
    const auto second = inShared("2.0");
    const auto file = at("/Users/Shared/SoKit/payload");
    const auto rowsOf = [&](const std::string& database) {
        return query(database, "SELECT FilePath FROM Tb_FilePath WHERE FilePath LIKE '%SoKit%' UNION ALL SELECT "
                               "ExtName FROM Tb_ExtBasicInfo");
    };
    for (const auto& account : {ann, superuser}) {
        SCOPED_TRACE(account.login);
        asUser(account, [&] {
            ASSERT_EQ(install(first), kSuccess);
            EXPECT_EQ(install(first), kSuccess);
            EXPECT_EQ(install(second), kSuccess);
            EXPECT_EQ(contentOf(file), "2.0");
            EXPECT_EQ(disable(handle), kSuccess);
            EXPECT_FALSE(exists(file));
            EXPECT_EQ(enable(handle), kSuccess);
            EXPECT_EQ(contentOf(file), "2.0");
            EXPECT_EQ(remove(handle), kSuccess);
            EXPECT_FALSE(has("SoKit"));
        });
        EXPECT_FALSE(exists(file));
        EXPECT_THAT(rowsOf(systemDB), IsEmpty());
        EXPECT_THAT(rowsOf(userDB(account)), IsEmpty());
    }
}

}  // namespace
}  // namespace CORVANE_KIVO
