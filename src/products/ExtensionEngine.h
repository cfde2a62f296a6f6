#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/MoroStatus.h"
#include "model/ExtPavoInfo.h"

namespace CORVANE_KIVO {

struct CKivoDisableCallback;

// A Hylo plug-in that was read from a folder where a host finds it.
struct FoundPlugin {
    CExtPavoInfo descriptor;

    // Records it for the hosts of that code. `extId` is written only when it gets a new record.
    std::function<MoroStatus(const std::string& hostCode, int& extId)> record;
};

// What products ask of the extensions, which lie above them.
class ExtensionEngine {
public:
    virtual ~ExtensionEngine() = default;

    // Disables the extension and its dependents with the whole progress range. Nothing when the handle names none.
    virtual std::optional<KivoStatus> disable(ExtIdDbInfo handle, CKivoDisableCallback& callback, int userId) const = 0;

    // Reads the plug-in in the folder, as one of the machine or of the user that came from `installSource`.
    virtual Result<FoundPlugin> readPlugin(const std::string& folder, bool isSystem,
                                           const std::string& installSource) const = 0;
};

// Set at start-up, before any product exists. Asking for the engine without one throws std::logic_error.
void setExtensionEngine(std::unique_ptr<const ExtensionEngine> engine);
const ExtensionEngine& extensionEngine();

}  // namespace CORVANE_KIVO
