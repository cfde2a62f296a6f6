// Extensions for the tests of states, lookups and lists, written without the operations under test.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/DatabaseTest.h"

namespace CORVANE_KIVO {

inline void PrintTo(const ExtIdDbInfo& handle, std::ostream* stream) {
    *stream << (handle.isSystem ? "system " : "user ") << handle.extID;
}

}  // namespace CORVANE_KIVO

namespace queries {

using namespace CORVANE_KIVO;

inline constexpr int kPainter = 11;
inline constexpr int kWriter = 12;
inline constexpr char kPainterSpecifier[] = "PNTR-1.0";
inline constexpr char kWriterSpecifier[] = "WRTR-1.0";

// The signed-in user's id in each database is another user's in the other one.
inline constexpr int kMeInSystemDB = 1;
inline constexpr int kMeInUserDB = 2;
inline constexpr int kStranger = 3;

struct Extension {
    int id;
    std::vector<int> users{kAllUsersId};
    std::map<int, std::string> states{{kPainter, "Enabled"}};
    std::string name = "Panel " + std::to_string(id);
    std::string pavoId = "panel." + std::to_string(id);
    std::string version = "1.0";
    KivoExtensionDestType destType = KivoExtensionDestType::User;
};

// Both databases are open, the user's is current, and the two products are known.
class QueryTest : public support::DatabaseTest {
protected:
    QueryTest() {
        context().m_systemDBUser.id = kMeInSystemDB;
        context().m_userDBUser.id = kMeInUserDB;
        for (const auto& [prodId, specifier] : {std::pair(kPainter, kPainterSpecifier), {kWriter, kWriterSpecifier}}) {
            execute(DbType::System,
                    "INSERT INTO Tb_ProductInfo(ProdID,Specifier,SuiteID,ProdName,DisplayName,ProdVersion,AppPath) "
                    "VALUES(?,?,?,'','','1.0','')",
                    {prodId, specifier, kLatestSuite});
        }
    }

    static void store(DbType type, const std::vector<Extension>& extensions) {
        for (const auto& [id, users, states, name, pavoId, version, destType] : extensions) {
            execute(type,
                    "INSERT INTO Tb_ExtBasicInfo(ExtID,ExtName,ExtIDInFile,ExtVersion,ExtDestType,ExtType,FilePath,"
                    "AuthorName,InstalledTime) VALUES(?,?,?,?,?,'HYLO','','','')",
                    {id, name, pavoId, version, destType});
            for (const int userId : users)
                execute(type, "INSERT INTO Tb_ExtStatus VALUES(?,?,1)", {id, userId});
            for (const auto& [prodId, state] : states)
                execute(type, "INSERT INTO Tb_ExtProductMap VALUES(?,?,?)", {id, prodId, state});
        }
    }
};

}  // namespace queries
