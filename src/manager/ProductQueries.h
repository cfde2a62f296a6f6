// What the host may ask about products, beyond their stored rows.
#pragma once

#include <string>

#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO::ProductQueries {

// A display name may name a version, as in "Name (ver 1.0)".
Result<std::string> getProductIconPath(const std::string& displayName);
bool isProductRunning(const std::string& displayName);

// The remote configuration answers for a product that is not installed.
bool doesProductSupportHylo(const std::string& specifier);

// Whether an installed version of the product migrates its plug-ins by itself; true also when none is installed.
bool isAutoMigrationEnabled(const std::string& sapCode);

// Fills a record for each of the catalogue's Hylo hosts, in the order of their codes.
void getShowListingFFDefaultValue(KivoShowListingVal* records);

}  // namespace CORVANE_KIVO::ProductQueries
