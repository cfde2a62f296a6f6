// Applications below the test's root, as the stand-in for the installed-products library reports them.
#pragma once

#include <string>
#include <vector>

namespace support {

// The machine path of the XML that the stand-in hands out. To make it fail: describe("products-status", "7").
inline constexpr char kTrevoList[] = "/etc/kivo/installed-products.xml";

struct Application {
    // The real path of "/Applications/<name> <major version>".
    std::string folder() const;

    std::string name;  // it is displayed as "Corvane <name>"
    std::string sapCode;
    std::string version;
    std::string locales = "en_US";  // joined by ","; the last is the one in use
};

// The hosts of the sample configuration, standins/LumoConfig.xml, which has their tokens.
namespace sample {

inline const Application kPelloro{"Pelloro", "PLRO", "21.0.0", "de_DE,en_US"};
inline const Application kVantor{"Vantor", "VNTR", "13.0.0"};
inline const Application kFolvia{"Folvia", "FLVA", "18.1.0"};
inline const Application kPainter{"Painter", "PNTR", "25.2.0"};
inline const Application kOrvo{"Orvo", "ORVA", "50.0.0"};

inline const std::vector<Application> kApplications{kPelloro, kVantor, kFolvia, kPainter, kOrvo};

}  // namespace sample

// From now on these are the installed applications; no folder is deleted. A Pelloro and a Vantor come with a file for
// each type of configuration change, and Applications.cpp has the anchors in them.
void setApplications(const std::vector<Application>& applications);

}  // namespace support
