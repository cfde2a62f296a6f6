#pragma once

#include <string>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO {

// Who is signed in, and that user's rows in the databases. The ids of the rows are kept in the context.
class UserSession {
public:
    // Notes the login, and seeks the user in each database whose row is marked as missing, which becomes the current
    // one. The superuser is never recorded.
    KivoStatus initUser(bool addIfMissing, bool useHomeDirectory);

    // Takes a new profile. The user's rows are only sought, not added.
    KivoStatus updateUser(const UserLoginInfo& info, bool& userChanged);

    // Forgets the profile. The login and the ids of the rows stay.
    void resetUser();

    // Turns a start-up as root into one that can list the extensions of the process's user.
    void setUpForExtensionListing();

    // Seeks the user in the current database, which is the one of `type`, and notes the outcome in the context. A
    // missing user is no failure, and is added only with `mayAdd` and never by root.
    KivoStatus addUserInDBIfRequired(bool mayAdd, DbType type, int& userId) const;

    // Adds the user to the current database. Without an identity nobody is added, which is kErrNoUserGuid only for
    // the sources that need a user.
    KivoStatus addUserToDB(int& userId) const;

    // The length of the identity, which is all that a log may tell of it.
    int sigraGuidLength() const { return static_cast<int>(m_sigraGuid.size()); }

    std::string m_userName;   // the login
    std::string m_sigraGuid;  // the identity
    std::string m_profileGuid;
    std::string m_accountType;
};

}  // namespace CORVANE_KIVO
