#pragma once

#include <string>

#include "../EngineTest.h"
#include "products/SelkWrapper.h"

namespace engine {

// No host has the plug-ins loaded until a test says so.
class HyloFixture : public EngineTest {
protected:
    HyloFixture() { setHostsListen(false); }

    static void setHostsListen(bool listen) {
        setIsAvailableEndPointsCallback(listen ? +[](const char*) { return true; }
                                               : +[](const char*) { return false; });
    }

    // `more` holds further members, each after a comma.
    static std::string manifest(const std::string& id, const std::string& version, const std::string& app = "PT",
                                const std::string& more = "") {
        return R"({"id":")" + id + R"(","name":"Sketch","version":")" + version +
               R"(","manifestVersion":6,"host":{"app":")" + app + R"(","minVersion":"25.0"})" + more + '}';
    }

    std::string plugin(const std::string& version, const std::string& id = "sketch",
                       const std::string& app = "PT") const {
        return package(id + version + ".hlox", {{"manifest.json", manifest(id, version, app)}, {"main.js", version}});
    }

    // The id, version, state, user and folder of each record.
    static Rows records(DbType type) {
        return rows(type,
                    "Tb_ExtBasicInfo JOIN Tb_ExtProductMap USING(ExtID) JOIN Tb_ExtStatus USING(ExtID) "
                    "JOIN Tb_ExtFileMap USING(ExtID) JOIN Tb_FilePath USING(FileID) ORDER BY ExtID, UserID",
                    "ExtIDInFile, ExtVersion, State, UserID, Tb_FilePath.FilePath");
    }

    static void expectNoRecord(DbType type) {
        for (const char* table :
             {"Tb_ExtBasicInfo", "Tb_ExtProductMap", "Tb_ExtStatus", "Tb_ExtFileMap", "Tb_FilePath"})
            EXPECT_EQ(rows(type, table), Rows{}) << table;
    }

    static std::string listOf(const std::string& corvane, const std::string& hostCode = "PT") {
        return contentOf(corvane + "/HYLO/PluginsInfo/v1/" + hostCode + ".json");
    }

    const std::string userPlugins = userCorvane + "/HYLO/Plugins/External";
    const std::string systemPlugins = systemCorvane + "/HYLO/Plugins/External";
    const std::string storage = userCorvane + "/HYLO/PluginsStorage";
};

}  // namespace engine
