#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hostconfig/changes/CfgChangeMDBase.h"

namespace CORVANE_KIVO {

// The changes that one extension makes to its products' configuration files, in the order of its descriptor.
class CExtConfigurationChange {
public:
    // The most elements that the text of one extension's changes may hold, so that a small package cannot make the
    // library build a tree of millions.
    static constexpr size_t kMaxElements = 250'000;

    // Replaces the list by that of a "configuration-changes" element; what is unknown in it is passed over. A text
    // that is not well-formed gives kErrPavoParseFailed and an empty list, one with more than kMaxElements elements
    // kErrChangesTooLarge.
    KivoStatus parse(const std::string& text);

    // Both run in list order and stop at the first failure, undoing nothing. A list that names a file outside the
    // configuration folder is not applied at all.
    MoroStatus install(const ChangeOwner& owner) const;
    KivoStatus unInstall(const ChangeOwner& owner) const;

private:
    void add(const std::string& containerName, const Poco::XML::Element& container, const Poco::XML::Element& change);

    std::vector<std::unique_ptr<CCfgChangeMDBase>> m_changes;
};

}  // namespace CORVANE_KIVO
