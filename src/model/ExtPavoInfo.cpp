#include "model/ExtPavoInfo.h"

#include <string_view>
#include <utility>

#include "foundation/text/StringUtil.h"

namespace CORVANE_KIVO {
namespace {

void insertNames(std::string_view commaList, std::set<std::string>& names) {
    if (commaList.starts_with(','))
        commaList.remove_prefix(1);
    for (auto comma = commaList.find(','); comma != std::string_view::npos; comma = commaList.find(',')) {
        names.emplace(commaList.substr(0, comma));
        commaList.remove_prefix(comma + 1);
    }
    names.emplace(commaList);
}

}  // namespace

CPavoProductInfo::CPavoProductInfo(std::string name, std::string minVersion, std::string maxVersion)
    : m_name(std::move(name)), m_minVersion(std::move(minVersion)), m_maxVersion(std::move(maxVersion)) {}

void CExtContentFile::setProducts(const std::string& commaList) {
    insertNames(commaList, m_products);
}

std::string CExtContentFile::productList() const {
    return utils::CStringUtil::appendStringsWithSeparator({m_products.begin(), m_products.end()}, ",");
}

void CExtContentFileList::setProducts(const std::string& commaList) {
    insertNames(commaList, m_products);
}

void CExtContentFileList::addContentFile(CExtContentFile& file) {
    if (file.m_fileType == KivoContentFileType::NotSet)
        file.m_fileType = m_defaultFileType;
    if (file.m_products.empty())
        file.m_products = m_products;
    if (file.m_lang.empty())
        file.m_lang = m_lang;
    m_files.push_back(file);
}

CExtPavoInfo::CExtPavoInfo(std::string name, std::string version, const CExtContentFileList& filesGroup)
    : m_name(std::move(name)), m_version(std::move(version)), m_contentFileLists{filesGroup} {}

void CExtPavoInfo::addDependency(const std::string& name) {
    if (m_addedDependencies.insert(name).second)
        m_dependencies.push_back(name);
}

void CExtPavoInfo::addSuffix(const std::string& suffix) {
    m_name += suffix;
    for (auto& dependency : m_dependencies)
        dependency += suffix;
    m_addedDependencies = {m_dependencies.begin(), m_dependencies.end()};
}

}  // namespace CORVANE_KIVO
