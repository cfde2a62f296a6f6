#pragma once

#include <mutex>
#include <stop_token>
#include <string>
#include <utility>

#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO {

// One refresh of the local copy of the remote configuration. It is made by a thread that holds libraryMutex(), and may
// run on any: it takes that lock itself, and never for a wait on the network.
class CDownloadLumoConfig {
public:
    CDownloadLumoConfig();

    // Replaces the local copy when the published one is newer, has the published hash and is complete. The outcome
    // goes to the log and to analytics. A request to stop ends it as soon as the local copy is not being replaced.
    void run(const std::stop_token& stop = {}) noexcept;

private:
    void refresh();
    std::pair<MoroStatus, std::string> publishedVersion() const;
    // `local` receives the version of the local copy, empty when there is none.
    bool isNewerThanLocal(const std::string& version, std::string& local) const;

    MoroStatus downloadLumoConfigVersion(const std::string& url, std::string& body) const;
    KivoStatus downloadLumoConfig(const std::string& url, const std::string& path) const;
    KivoStatus downloadLumoConfigHash(const std::string& url, std::string& body) const;
    KivoStatus copyLumoConfig(const std::string& downloadedPath) const;

    std::string urlOf(const char* productionPath, const char* stagingPath) const;

    // Not owned when the refresh is to stop: whoever holds the lock may be waiting for just that.
    std::unique_lock<std::recursive_mutex> awaitTurn() const;

    const bool m_isProd;
    const std::string m_localPath;
    std::stop_token m_stop;
};

}  // namespace CORVANE_KIVO
