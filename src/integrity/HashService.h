#pragma once

#include <string>

#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO {

struct HashResponse {
    MoroStatus status;
    std::string hash{};
    std::string requestIds{};  // the back end's identifiers of the call; empty when it was not asked
};

// A store of the hashes that the files of plug-in versions are expected to have.
class HashService {
public:
    virtual ~HashService() = default;

    virtual HashResponse getPluginHash(const std::string& pluginId, const std::string& version) = 0;
    virtual MoroStatus savePluginHash(const std::string& pluginId, const std::string& version,
                                      const std::string& hash) = 0;
    virtual MoroStatus removePluginHash(const std::string& pluginId, const std::string& version) = 0;
};

}  // namespace CORVANE_KIVO
