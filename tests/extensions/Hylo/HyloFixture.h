#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../EngineTest.h"
#include "products/SelkWrapper.h"

namespace engine {

// No host has the plug-ins loaded until a test says so.
class HyloFixture : public EngineTest {
protected:
    HyloFixture() { setHostsListen(false); }
    ~HyloFixture() override {
        for (const auto& folder : m_mounted)
            ::umount(folder.c_str());
    }

    // Mounts a file system of `size` (as "256k") on the folder until the test ends. Returns why it cannot, if so.
    std::string mountSmall(const std::string& folder, const std::string& size) {
        if (::geteuid() != 0)
            return "only root can mount a small file system";
        if (::mount("tmpfs", makeFolder(folder).c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0)
            return "this machine lets no one mount a file system";
        m_mounted.push_back(folder);
        return {};
    }

    // Makes the records of an install fail once its files are in place.
    static void refuseRecords(DbType type) {
        execute(type, "CREATE TRIGGER Refuse BEFORE INSERT ON Tb_FilePath BEGIN SELECT RAISE(ABORT, 'full'); END");
    }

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

private:
    std::vector<std::string> m_mounted;
};

}  // namespace engine
