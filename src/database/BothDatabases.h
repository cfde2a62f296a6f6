// The frame of a query that goes to the system database and then, unless the process runs as root, to the user's.
#pragma once

#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "database/Frame.h"
#include "database/KivoDBWrapper.h"

namespace CORVANE_KIVO::sql {

// One of the two databases, as such a query sees it.
struct Database {
    Session& session;
    bool isSystem;
    int userId;  // of the signed-in user, who has another one in each database
};

// Both answer kErrDBNoSession, before any statement, unless every database that they might read is open.

// Runs `visit` on each database in turn; a failure ends the round.
KivoStatus readBoth(const CKivoDBWrapper& wrapper, const Step& step, const std::function<void(const Database&)>& visit);

// Makes a handle of the first extension id that `find` yields, so a system record hides the user's. Without one the
// handle is left alone and the answer is kErrDBNotFound, for root kErrExtensionNotFound.
KivoStatus findHandle(const CKivoDBWrapper& wrapper, const Step& step, ExtIdDbInfo& handle,
                      const std::function<std::optional<int>(const Database&)>& find);

// The id by which both databases know a product of the suite or an earlier one; else -1, which no mapping has.
int findProductId(Session& systemSession, const std::string& specifier,
                  KivoSuiteId latestSuite = std::numeric_limits<KivoSuiteId>::max());

}  // namespace CORVANE_KIVO::sql
