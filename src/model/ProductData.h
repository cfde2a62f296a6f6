// What is known of a product, without its behaviour.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Enumerations.h"

namespace CORVANE_KIVO {

inline constexpr int kVirtualProductId = 0;

// The generation of the product family, from 0 for 2013 upwards.
using KivoSuiteId = int;
inline constexpr KivoSuiteId kOldestSuite = 0;
inline constexpr KivoSuiteId kLatestSuite = 9;

// A product as the library first learns of it, from the installed-products list or from its stored row.
struct ProductPcdInfo {
    // Adds each locale of a comma-separated list once; the last becomes the product's locale.
    void getLocale(std::string_view commaList);

    int id = -1;
    std::string specifier;  // SAP code, "-", version: the product's unique key
    std::string installPath;
    std::vector<std::string> locales;
    std::string locale;  // the one installed last
    std::string version;
    std::string platform;
    std::string sapCode;
    std::string displayName;
    std::string hyloPluginInstallFolder;
    std::string hyloPluginDataFolder;
    std::string packageFamilyName;
    bool isUWP = false;
    ProductState state = ProductState::Unknown;
};

// The fields of a product, installed or virtual, that the database stores and the events report.
struct ProductData {
    // The locales as they are stored: joined by ",".
    std::string joinedLocales() const;

    int m_id = -1;
    std::string m_name;
    std::string m_displayName;
    std::string m_familyName;
    std::string m_version;
    std::string m_specifier;
    KivoProductBitType m_bitType = KivoProductBitType::All;
    KivoSuiteId m_suite = kLatestSuite;
    std::vector<std::string> m_locales;
    std::string m_installFolder;
    std::string m_hyloPluginInstallFolder;  // this and the next may hold "$userhomefolder"
    std::string m_hyloPluginDataFolder;
    bool m_isUWP = false;
    ProductState m_state = ProductState::Installed;
};

// A product's row as it is stored.
struct KivoProductInfoInternal {
    int id = 0;
    std::string name;
    std::string displayName;
    std::string familyName;
    std::string version;
    std::string specifier;
    std::string installPath;
    std::string locales;  // joined by ","
};

// Where one product takes the files of a type that is no Tarn package.
struct KivoNonTarnInfo {
    int prodId = -1;
    std::string prodName;
    std::string destination;

    bool operator==(const KivoNonTarnInfo&) const = default;
};

// By file-name extension; the virtual product takes the type "others".
using NonTarnFileTypes = std::map<std::string, std::vector<KivoNonTarnInfo>>;

}  // namespace CORVANE_KIVO
