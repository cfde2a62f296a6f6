/*
 * Builds the packages that the tests install and looks up what was recorded about them. Both
 * builders store the version as the content of a payload file, so reading the installed file tells
 * which version is in place. The lookups take the handle of an installed extension and choose the
 * database from it.
 */
#pragma once

#include <string>
#include <vector>

#include "../EngineTest.h"

namespace engine {

// Packages for any product, and where their files go.
class TarnTest : public EngineTest {
protected:
    // The defaults make a complete package, so a test names just the fields that differ.
    // Designated initializers must follow the order of declaration.
    struct Pavo {
        std::string name = "Ext";
        std::string version = "1.0";
        std::string files = "<file source='a.txt' destination='$painter_user/Ext'/>";
        std::string elements{};
        std::string attributes{};
        std::string products = "<product name='Painter' version='25'/>";
    };

    // Beside `more` it holds "a.txt", whose content is the version.
    std::string tarn(const Pavo& pavo, ZipEntries more = {}) const {
        // `more` is a copy, so a caller can pass the same entries for several versions.
        more.push_back({"a.txt", pavo.version});
        // Values are pasted in as raw XML: `elements` can hold any markup that may follow the
        // files, but an apostrophe in a name would end its attribute.
        more.push_back({"package.pavo", "<velmor-extension name='" + pavo.name + "' version='" + pavo.version + "' " +
                                            pavo.attributes + "><products>" + pavo.products + "</products><files>" +
                                            pavo.files + "</files>" + pavo.elements + "</velmor-extension>"});
        // The file name is the same for every extension, so a test that needs another path writes
        // the content elsewhere.
        return package("ext.tarn", more);
    }

    // The manifest of a Fenn panel "my.panel" for Painter and Vantor.
    static ZipEntry fennManifest(const std::string& version, const std::string& attributes = "") {
        return {"FXRS/manifest.xml",
                "<ExtensionManifest Version='4.0' ExtensionBundleId='my.panel' ExtensionBundleVersion='" + version +
                    "' " + attributes +
                    "><ExecutionEnvironment><HostList><Host Name='PNTR' Version='1'/><Host Name='PLRO' "
                    "Version='1'/><Host Name='VNTR' Version='1'/></HostList></ExecutionEnvironment>"
                    "</ExtensionManifest>"};
    }

    // A Fenn package for Painter and Vantor, whose "index.html" holds the version.
    std::string panel(const std::string& version, ZipEntries more = {}, const std::string& attributes = "") const {
        more.push_back({"index.html", version});
        more.push_back(fennManifest(version, attributes));
        return package("panel.tarn", more);
    }

    // `isSystem` picks the database, and the id is looked up in that one alone. The filter travels
    // as part of the table's name.
    static Rows rowsOf(ExtIdDbInfo which, const std::string& table, const std::string& columns) {
        return rows(dbTypeOf(which.isSystem), table + " WHERE ExtID=" + std::to_string(which.extID), columns);
    }

    // Without a record for the extension, at(0) throws instead of returning an empty path.
    static std::string keptPackage(ExtIdDbInfo which) { return rowsOf(which, "Tb_ExtBasicInfo", "FilePath").at(0); }

    // The pattern is anchored because each row's text starts with its table's name. Rows of tables
    // with other prefixes may remain.
    static void expectNoRecords(DbType type) {
        EXPECT_THAT(allRows(type), testing::Each(testing::Not(testing::ContainsRegex("^Tb_(Ext|FilePath)"))));
    }

    // Base members are initialized first, so both paths are ready before a test's body runs, and
    // the user's folder already exists.
    const std::string painterUser = makeFolder(userCorvane + "/Painter 25");
    const std::string painterApp = painter->m_installFolder;
};

}  // namespace engine
