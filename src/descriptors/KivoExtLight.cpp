#include "descriptors/KivoExtLight.h"

#include <algorithm>
#include <iostream>
#include <set>

namespace CORVANE_KIVO {

namespace {

// Whether the node was new to the list.
bool addOnce(std::vector<CKivoExtLight*>& nodes, CKivoExtLight& node) {
    if (std::ranges::find(nodes, node.getExtId(), &CKivoExtLight::getExtId) != nodes.end())
        return false;
    nodes.push_back(&node);
    return true;
}

void dumpIds(const char* heading, const std::vector<CKivoExtLight*>& nodes) {
    std::cout << heading << std::endl;
    for (const auto* node : nodes)
        std::cout << std::to_string(node->getExtId()) << std::endl;
}

}  // namespace

void CKivoExtLight::addRequiredExt(CKivoExtLight& node) {
    addOnce(m_requiredExts, node);
}

void CKivoExtLight::addDependentExt(CKivoExtLight& node) {
    if (!addOnce(m_dependentExts, node))
        return;
    node.addRequiredExt(*this);
    increaseWeight();
}

void CKivoExtLight::increaseWeight() {
    if (m_isOnPath)
        return;
    m_isOnPath = true;
    ++m_weight;
    for (auto* required : m_requiredExts)
        required->increaseWeight();
    m_isOnPath = false;
}

void CKivoExtLight::dump() const {
    dumpIds("required Extensions:", m_requiredExts);
    dumpIds("dependent Extensions:", m_dependentExts);
}

bool CKivoExtLight::compAscending(const CKivoExtLight* left, const CKivoExtLight* right) {
    return left->m_weight < right->m_weight;
}

bool CKivoExtLight::compDescending(const CKivoExtLight* left, const CKivoExtLight* right) {
    return left->m_weight > right->m_weight;
}

CKivoExtLight* CExtensionListWrapper::getExtension(int extId) {
    const auto found = std::ranges::find(m_extList, extId, &CKivoExtLight::getExtId);
    return found == m_extList.end() ? nullptr : &*found;
}

CKivoExtLight& CExtensionListWrapper::addExtIfNotExist(int extId) {
    auto* known = getExtension(extId);
    return known ? *known : m_extList.emplace_back(extId);
}

std::list<const CKivoExtLight*> CExtensionListWrapper::byAscendingWeight() const {
    std::list<const CKivoExtLight*> nodes;
    for (const auto& node : m_extList)
        nodes.push_back(&node);
    nodes.sort(CKivoExtLight::compAscending);
    return nodes;
}

std::vector<int> CExtensionListWrapper::idsByAscendingWeight() const {
    std::vector<int> ids;
    for (const auto* node : byAscendingWeight())
        ids.push_back(node->getExtId());
    return ids;
}

std::vector<int> CExtensionListWrapper::idsDependentsFirst() const {
    auto waiting = byAscendingWeight();
    std::set<const CKivoExtLight*> placed;
    std::vector<int> ids;
    while (!waiting.empty()) {
        auto next = std::ranges::find_if(waiting, [&](const CKivoExtLight* node) {
            return std::ranges::all_of(node->dependents(), [&](const CKivoExtLight* dependent) {
                return dependent == node || placed.contains(dependent);
            });
        });
        if (next == waiting.end())
            next = waiting.begin();
        placed.insert(*next);
        ids.push_back((*next)->getExtId());
        waiting.erase(next);
    }
    return ids;
}

}  // namespace CORVANE_KIVO
