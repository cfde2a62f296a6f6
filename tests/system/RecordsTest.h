#pragma once

#include <map>
#include <string>
#include <vector>

#include "system/SystemTest.h"

namespace support {

// Writes records straight into the databases, so that a question can be asked of states that no single install leaves.
class RecordsTest : public SystemTest {
protected:
    // As the sample configuration numbers them.
    static constexpr int kPelloro = 11;
    static constexpr int kPainter = 14;
    static constexpr int kOrvo = 15;

    struct Record {
        ExtIdDbInfo handle;
        std::string name;  // the descriptor's id is "id." and this
        std::vector<int> products{kPainter};
        std::string state = "Enabled";
        std::map<std::string, std::string> columns{};  // of Tb_ExtBasicInfo
        int userId = -1;
    };

    // Both databases exist afterwards, the system's with the sample applications.
    RecordsTest() {
        asRoot([] {});
        asUser(ann, [] {});
    }

    void store(Record record) const {
        auto& columns = record.columns;
        const auto id = std::to_string(record.handle.extID);
        columns.insert({{"ExtID", id},
                        {"ExtName", record.name},
                        {"ExtIDInFile", "id." + record.name},
                        {"ExtVersion", "1.2.3"},
                        {"AuthorName", "Ann"},
                        {"ExtType", "HYLO"},
                        {"FilePath", ""},
                        {"InstalledTime", ""}});
        std::string names;
        std::string values;
        for (const auto& [name, value] : columns) {
            names += ',' + name;
            values += ",'" + value + '\'';
        }
        auto statements = "INSERT INTO Tb_ExtBasicInfo (" + names.substr(1) + ") VALUES (" + values.substr(1) + ");" +
                          "INSERT INTO Tb_ExtStatus VALUES (" + id + ',' + std::to_string(record.userId) + ",1);";
        for (const int product : record.products)
            statements += "INSERT INTO Tb_ExtProductMap VALUES (" + id + ',' + std::to_string(product) + ",'" +
                          record.state + "');";
        query(record.handle.isSystem ? systemDB : annsDB, statements);
    }

    const std::string annsDB = userDB(ann);
};

}  // namespace support
