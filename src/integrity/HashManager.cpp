#include "integrity/HashManager.h"

#include <utility>

namespace CORVANE_KIVO {

void HashManager::addService(ServiceEnum key, std::shared_ptr<HashService> service) {
    if (auto& registered = m_services[key]; !registered)
        registered = std::move(service);
}

std::shared_ptr<HashService> HashManager::getService(ServiceEnum key) {
    return m_services[key];
}

}  // namespace CORVANE_KIVO
