#pragma once

#include <vector>

#include "KivoCoreLib.h"
#include "model/MoroPlugin.h"

namespace CORVANE_KIVO {

// An account that is converted to the type "type2e" signs in with a new identity. This gives that identity the plug-ins
// of the old profile. Failures are counted for each database, and end the attempts at a configured limit.
class AccountMigration {
public:
    void migrateT2EAccounts();

    // Another try for the plug-ins of the system database that wait for the privileged helper, if there are any.
    void executePendingT2EMigration();

    void dropPending() { m_userPluginList.clear(); }

private:
    void migrateDatabase(DbType type, bool& migratedAny);
    KivoStatus migrateT2EAccountsByDbType(DbType type, bool& migratedAny, unsigned long& pluginCount);

    std::vector<CMoroPlugin> m_userPluginList;
};

}  // namespace CORVANE_KIVO
