#include "manager/Preferences.h"

#include "foundation/LibraryContext.h"
#include "products/config/LumoConfigQueries.h"

namespace CORVANE_KIVO {
namespace {

constexpr char kDefaultT2EMaxRetry[] = "6";

}  // namespace

std::string Preferences::getPrefValue(FeatureFlags key) const {
    const auto found = m_featureFlags.find(key);
    return found == m_featureFlags.end() ? "" : found->second;
}

void Preferences::updateConfigProperties() {
    const auto value = CUtility::getConfigurablePropertyByKey(context().m_localLumoConfigPath, kT2EMaxRetryProperty);
    m_configProperties.emplace(kT2EMaxRetryProperty, value.empty() ? kDefaultT2EMaxRetry : value);
}

}  // namespace CORVANE_KIVO
