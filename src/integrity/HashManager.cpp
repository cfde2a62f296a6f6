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

std::shared_ptr<HashService> serviceOf(HashManagerDelegate* manager, ServiceEnum key) {
    return manager ? manager->getService(key) : nullptr;
}

HashResponse pluginHashFrom(HashManagerDelegate* manager, ServiceEnum key, const std::string& pluginId,
                            const std::string& version) {
    const auto service = serviceOf(manager, key);
    return service ? service->getPluginHash(pluginId, version) : HashResponse{{kErrMissingArgument}};
}

}  // namespace CORVANE_KIVO
