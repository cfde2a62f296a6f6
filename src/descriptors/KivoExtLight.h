// The graph that orders the extensions which are disabled or removed together with one that they require.
#pragma once

#include <list>
#include <vector>

namespace CORVANE_KIVO {

// One extension. It outweighs each of its dependents, unless they form a cycle. Nodes are told apart by their ids, and
// own none of the nodes that they are linked to.
class CKivoExtLight {
public:
    explicit CKivoExtLight(int extId) : m_extId(extId) {}

    // Adds the link alone: no weight changes and the other node learns nothing.
    void addRequiredExt(CKivoExtLight& node);

    // Links both nodes and increases this one's weight, unless the dependent is known already.
    void addDependentExt(CKivoExtLight& node);

    // Adds one to this node and, for each path that leads there, to every node that it requires. A path never enters a
    // node twice.
    void increaseWeight();

    int getExtId() const { return m_extId; }
    int getWeight() const { return m_weight; }
    const std::vector<CKivoExtLight*>& dependents() const { return m_dependentExts; }

    // Writes the ids of the linked nodes to standard output.
    void dump() const;

    static bool compAscending(const CKivoExtLight* left, const CKivoExtLight* right);
    static bool compDescending(const CKivoExtLight* left, const CKivoExtLight* right);

private:
    int m_extId;
    int m_weight = 0;
    bool m_isOnPath = false;
    std::vector<CKivoExtLight*> m_requiredExts;
    std::vector<CKivoExtLight*> m_dependentExts;
};

// Owns the nodes of one walk. They stay where they are for as long as it lives.
class CExtensionListWrapper {
public:
    CExtensionListWrapper() = default;
    CExtensionListWrapper(const CExtensionListWrapper&) = delete;
    CExtensionListWrapper& operator=(const CExtensionListWrapper&) = delete;

    // Null when the walk has not met the extension.
    CKivoExtLight* getExtension(int extId);

    CKivoExtLight& addExtIfNotExist(int extId);

    // The lightest first, equals as they were added.
    std::vector<int> idsByAscendingWeight() const;

    // The order in which to disable or remove the extensions: each after all that require it, and otherwise by
    // ascending weight. Weight alone misplaces a dependent that the walk met through a second path. Within a cycle,
    // where no order holds, the lightest goes first.
    std::vector<int> idsDependentsFirst() const;

private:
    std::list<const CKivoExtLight*> byAscendingWeight() const;

    std::list<CKivoExtLight> m_extList;
};

}  // namespace CORVANE_KIVO
