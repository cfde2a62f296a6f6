#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO {

// One user account of the machine.
struct CKivoUser {
    int m_id = -1;  // the user's row in a database, once someone has looked it up
    std::string m_homeFolder;
    std::string m_userName;
    uid_t m_uid = static_cast<uid_t>(-1);  // owns the files that are made for this user
};

namespace utils::CFileUtils {

// The people who use the machine, without the superuser and the system's accounts; kErrNoMachineUsers for none.
Result<std::vector<CKivoUser>> fetchAllMachineUsersInfo();

// Whether the path lies in the home folder and in no machine place inside it, as the shared folder lies in a home of
// "/Users".
bool homeHolds(const std::string& home, const std::string& path);

// The account whose home holds the path; none for a path in no home, such as the shared folder or a machine folder,
// also where an account's home lies above it (a home of "/" or "/Users", or one named "Shared").
const CKivoUser* homeOwnerOf(const std::string& path, const std::vector<CKivoUser>& accounts);

// The login of the process's user, as it was at the first call.
std::string getUserName();

}  // namespace utils::CFileUtils
}  // namespace CORVANE_KIVO
