#pragma once

#include <map>
#include <memory>

#include "integrity/HashService.h"

namespace CORVANE_KIVO {

enum class ServiceEnum { Database = 0, Network = 1 };

class HashManagerDelegate {
public:
    virtual ~HashManagerDelegate() = default;

    // Null when there is no such service.
    virtual std::shared_ptr<HashService> getService(ServiceEnum key) = 0;
};

class HashManager final : public HashManagerDelegate {
public:
    // A service that is already there under the key stays.
    void addService(ServiceEnum key, std::shared_ptr<HashService> service);

    std::shared_ptr<HashService> getService(ServiceEnum key) override;

private:
    std::map<ServiceEnum, std::shared_ptr<HashService>> m_services;
};

// Null without a manager too.
std::shared_ptr<HashService> serviceOf(HashManagerDelegate* manager, ServiceEnum key);

// That service's answer; kErrMissingArgument when there is none to ask.
HashResponse pluginHashFrom(HashManagerDelegate* manager, ServiceEnum key, const std::string& pluginId,
                            const std::string& version);

}  // namespace CORVANE_KIVO
