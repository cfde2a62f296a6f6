// Pieces of SQL that the queries about extensions share. A condition continues a WHERE clause.
#pragma once

namespace CORVANE_KIVO::sql::clauses {

// Each extension once for each of its status rows, and once for each pair of a mapping and a status row.
inline constexpr char kExtensions[] = "Tb_ExtBasicInfo JOIN Tb_ExtStatus USING (ExtID)";
inline constexpr char kMappedExtensions[] =
    "Tb_ExtBasicInfo JOIN Tb_ExtProductMap USING (ExtID) JOIN Tb_ExtStatus USING (ExtID)";

// A column of a query over Tb_ExtBasicInfo or a join with it: the state of the first mapping, NULL without one.
inline constexpr char kFirstState[] =
    "(SELECT State FROM Tb_ExtProductMap AS first WHERE first.ExtID=Tb_ExtBasicInfo.ExtID ORDER BY ProdID LIMIT 1)";

// A column: the id by which a plug-in is known, which is its name when the descriptor gives none.
inline constexpr char kPluginId[] = "COALESCE(NULLIF(ExtIDInFile,''),ExtName)";

// Each binds one user's id, and the status row for all users meets both.
inline constexpr char kOfUser[] = " AND (UserID=-1 OR UserID=?)";
inline constexpr char kOfOtherUsers[] = " AND UserID!=?";

// The states in which a host is told of a mapping.
inline constexpr char kInListedState[] =
    " AND State IN ('Enabled', 'Disabled', 'DisabledUninstall', 'DisabledSignOut')";

}  // namespace CORVANE_KIVO::sql::clauses
