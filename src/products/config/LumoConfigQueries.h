// Single questions to the remote configuration. Each reads its input afresh, and logs why it has no answer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/MoroStatus.h"
#include "model/ProductData.h"
#include "products/config/ProductCfgInfo.h"

namespace CORVANE_KIVO::CUtility {

// The version of a configuration, which is given as its path or as its text; empty when it cannot be read.
std::string parseLumoConfigVersion(const std::string& source, bool isFile);

// The version, untrimmed, that the separately published version document names; else kErrLumoConfigParseFailed.
Result<std::string> getVersionFromLumoConfigVerFile(const std::string& text);

// Whether the product's plug-ins are migrated when it is updated.
bool parseLumoConfigProductsForMigration(const std::string& path, const std::string& sapCode);

// The untrimmed text of an element of "Properties"; empty when there is none.
std::string getConfigurablePropertyByKey(const std::string& path, const std::string& key);

// Of the entries of one SAP code, the one with the highest minimum version that the product meets.
std::optional<ProductCfgInfo> getLumoConfigForProduct(const std::vector<ProductCfgInfo>& entries,
                                                      const ProductPcdInfo& product);

}  // namespace CORVANE_KIVO::CUtility
