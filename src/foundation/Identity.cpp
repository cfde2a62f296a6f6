#include "foundation/Identity.h"

#include <Poco/UUIDGenerator.h>

#include "foundation/LibraryContext.h"
#include "foundation/PlatformUtils.h"

namespace CORVANE_KIVO::CUtility {

std::string getRandomUuid() {
    return Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
}

std::string getUserAgentValue() {
    static const auto value = context().m_sourceName + '/' + context().m_sourceVersion + '/' +
                              utils::CPlatformUtils::GetPlatformName() + '-' +
                              utils::CPlatformUtils::GetPlatformVersion();
    return value;
}

}  // namespace CORVANE_KIVO::CUtility
