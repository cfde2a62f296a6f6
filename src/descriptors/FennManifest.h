#pragma once

#include <string>
#include <vector>

namespace CORVANE_KIVO {

// What the manifest of a Fenn panel says, with its hosts already mapped to the installed products.
struct FennManifest {
    struct CHost {
        std::string productName;
        std::string minVersion;
        std::string maxVersion;
        bool isMinOpen = false;
        bool isMaxOpen = false;
    };

    struct CDependency {
        std::string id;
        std::string minVersion;
        std::string maxVersion;
    };

    struct LinkedText {
        std::string text;
        std::string href;
    };

    std::string bundleId;
    std::string bundleName;
    std::string bundleVersion;
    std::string author;
    LinkedText abstract;
    LinkedText legal;
    std::vector<CHost> hosts;
    std::vector<CDependency> dependencies;
};

// The Pavo document that describes the same panel. Throws a Poco::DataFormatException when a text is no UTF-8.
std::string toPavoText(const FennManifest& manifest);

}  // namespace CORVANE_KIVO
