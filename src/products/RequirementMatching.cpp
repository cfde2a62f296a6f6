// Whether a product is one that a descriptor asks for.
#include <Poco/String.h>

#include "foundation/text/Versions.h"
#include "model/ExtPavoInfo.h"
#include "products/Product.h"

namespace CORVANE_KIVO {
namespace {

bool same(const std::string& left, const std::string& right) {
    return Poco::icompare(left, right) == 0;
}

// Some products carry their bitness in their name; only Pelloro does so for 64 bits.
bool answersTo(const std::string& productName, const std::string& name) {
    return same(productName, name) || same(productName, name + "32") ||
           (same(name, "Pelloro") && same(productName, name + "64"));
}

}  // namespace

bool CProduct::nameMatch(const CPavoProductInfo& requirement) const {
    const bool isNamed = requirement.m_name.empty() ? same(m_familyName, requirement.m_familyName)
                                                    : answersTo(m_name, requirement.m_name);
    return isNamed && requirement.m_platform != KivoPlatform::Windows &&
           (requirement.m_bit == KivoProductBitType::All || requirement.m_bit == m_bitType);
}

bool CProduct::hostCodeMatch(const CPavoProductInfo& requirement) const {
    return !requirement.m_name.empty() && same(requirement.m_name, m_tokenMgr.getHyloHostCode());
}

bool CProduct::versionMatch(const CPavoProductInfo& requirement) const {
    const auto& minimum = requirement.m_minVersion;
    const auto& maximum = requirement.m_maxVersion;
    return (minimum.empty() || CUtility::compareVersion(m_version, minimum) >= 0) &&
           (maximum.empty() || CUtility::compareMaxVersion(maximum, m_version) >= 0);
}

bool CProduct::match(const CPavoProductInfo& requirement) const {
    return (nameMatch(requirement) || hostCodeMatch(requirement)) && versionMatch(requirement);
}

}  // namespace CORVANE_KIVO
