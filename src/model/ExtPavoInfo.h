// The descriptor of an extension of any kind, whatever it was read from. These records only hold what a reader
// accepted; they check nothing.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "foundation/Enumerations.h"

namespace CORVANE_KIVO {

// One product that the extension is made for.
struct CPavoProductInfo {
    CPavoProductInfo() = default;
    CPavoProductInfo(std::string name, std::string minVersion, std::string maxVersion);

    bool operator==(const CPavoProductInfo&) const = default;

    std::string m_name;
    std::string m_minVersion;
    bool m_required = false;
    std::string m_maxVersion;
    std::string m_familyName;
    KivoPlatform m_platform = KivoPlatform::All;
    KivoProductBitType m_bit = KivoProductBitType::All;
};

// One file or folder of the package and where it goes.
struct CExtContentFile {
    // Adds the names between the commas, untrimmed. Empty names count too, but for one before a leading comma.
    void setProducts(const std::string& commaList);

    // The names that are not empty, in order and joined by commas, as the databases hold them.
    std::string productList() const;

    bool operator==(const CExtContentFile&) const = default;

    std::string m_source;       // inside the package
    std::string m_destination;  // written with $-tokens
    std::set<std::string> m_products;
    KivoPlatform m_platform = KivoPlatform::All;
    bool m_shared = false;
    bool m_systemFile = false;
    std::string m_winExtension;
    bool m_isResourceFile = false;
    KivoContentFileType m_fileType = KivoContentFileType::NotSet;
    bool m_addToTrustFile = false;
    std::string m_lang;
    std::string m_minVersion;  // the product versions for which the entry is copied
    std::string m_maxVersion;
};

// A group of file entries with the defaults that they share.
struct CExtContentFileList {
    // As CExtContentFile::setProducts.
    void setProducts(const std::string& commaList);

    // Gives the entry the group's type, products and locale where it has none, then appends a copy.
    void addContentFile(CExtContentFile& file);

    std::string m_lang;
    KivoContentFileType m_defaultFileType = KivoContentFileType::Ordinary;
    std::set<std::string> m_products;
    std::vector<CExtContentFile> m_files;
};

// A $-token that the descriptor defines for its own destinations.
struct CExtensionFileToken {
    bool operator==(const CExtensionFileToken&) const = default;

    std::string m_name;
    std::string m_definition;
};

// The tool that made the package.
struct CExtMetaInfo {
    std::string m_generatorName;
    std::string m_generatorVersion;
};

// A "ResId" names the text that replaces its neighbour in a localised resource file.
struct CExtPavoInfo {
    CExtPavoInfo() = default;
    CExtPavoInfo(std::string name, std::string version, const CExtContentFileList& filesGroup);

    void addContentFileList(const CExtContentFileList& filesGroup) { m_contentFileLists.push_back(filesGroup); }
    void addFileToken(const CExtensionFileToken& token) { m_fileTokens.push_back(token); }
    void addProduct(const CPavoProductInfo& product) { m_products.push_back(product); }

    // A name is kept once, since it becomes part of a table's key.
    void addDependency(const std::string& name);

    // Appends the suffix to the extension's name and to the names of those that it requires.
    void addSuffix(const std::string& suffix);

    std::string m_id;
    std::string m_name;  // the key by which extensions are found and required
    std::string m_nameResId;
    std::string m_version;
    std::string m_icon;
    KivoExtensionSpecialType m_specialType = KivoExtensionSpecialType::Ordinary;
    std::string m_addonName;  // the native add-on of a hybrid Hylo plug-in; not stored
    bool m_needRestart = false;
    bool m_forceQuit = false;  // running hosts are asked to quit first
    bool m_multilingual = false;
    bool m_showFiles = true;

    std::string m_authorName;
    std::string m_authorResId;
    std::string m_descText;
    std::string m_descResId;
    std::string m_descHref;
    std::string m_descHrefResId;
    std::string m_descSource;  // a file inside the package
    std::string m_descSourceResId;
    std::string m_eulaText;
    std::string m_eulaResId;
    std::string m_eulaHref;
    std::string m_uiAccessText;
    std::string m_uiAccessResId;
    std::string m_updateUrl;
    std::string m_updateMethod;

    std::vector<std::string> m_dependencies;
    std::vector<CPavoProductInfo> m_products;
    std::vector<CExtContentFileList> m_contentFileLists;
    std::vector<CExtensionFileToken> m_fileTokens;
    std::string m_configChanges;  // the whole element as written, for the editors of the hosts' configuration

private:
    std::set<std::string> m_addedDependencies;
};

}  // namespace CORVANE_KIVO
