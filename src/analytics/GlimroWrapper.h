#pragma once

#include <string>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO {

enum class OptEventType { Install = 1, Enable = 3, Disable = 4 };
using OperType = OptEventType;

struct GlimroExtInfo {};

// The facade of a usage service that the library does not report to: by design every operation does nothing.
class CGlimroWrapper {
public:
    static CGlimroWrapper& getInstance() {
        static CGlimroWrapper instance;
        return instance;
    }
    static void terminate() {}

    KivoStatus InitGlimro(const char* /*application*/) { return kSuccess; }
    void TerminateGlimro() {}
    void LogEvent(OptEventType) {}
    void LogExtensionInfo(const GlimroExtInfo&) {}
    void LogFailReason(OperType, KivoStatus, const std::string& /*extensionName*/, const std::string& /*productName*/,
                       const std::string& /*productVersion*/) {}
    void LogPavoElement(const std::string& /*name*/, const std::string& /*value*/) {}
};

}  // namespace CORVANE_KIVO
