#include <gmock/gmock.h>

#include "descriptors/KivoExtLight.h"

namespace CORVANE_KIVO {
namespace {

TEST(KivoExtLightTest, DependentsComeBeforeWhatTheyRequire) {
    struct Case {
        const char* shape;
        std::vector<std::pair<int, int>> requiredAndDependent;
        std::vector<int> weights;
        std::vector<int> byWeight;
        std::vector<int> dependentsFirst;
    };
    const Case cases[] = {
        {"tree", {{0, 1}, {1, 3}, {0, 2}}, {3, 1, 0, 0}, {3, 2, 1, 0}, {3, 2, 1, 0}},
        {"repeated link", {{0, 1}, {0, 1}}, {1, 0}, {1, 0}, {1, 0}},
        {"diamond", {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 4}}, {6, 2, 2, 1, 0}, {4, 3, 1, 2, 0}, {4, 3, 1, 2, 0}},
        // The second path to 3 is met after the walk went below it, so 2 weighs less than 3, which requires it.
        {"late second path",
         {{0, 1}, {1, 3}, {3, 4}, {3, 5}, {0, 2}, {2, 3}},
         {6, 3, 1, 2, 0, 0},
         {4, 5, 2, 3, 1, 0},
         {4, 5, 3, 2, 1, 0}},
        {"cycle", {{0, 1}, {1, 2}, {2, 0}}, {3, 2, 1}, {2, 1, 0}, {2, 1, 0}},
        {"itself", {{0, 0}}, {1}, {0}, {0}},
    };
    for (const auto& [shape, links, weights, byWeight, dependentsFirst] : cases) {
        SCOPED_TRACE(shape);
        CExtensionListWrapper nodes;
        for (const auto& [required, dependent] : links) {
            auto& node = nodes.addExtIfNotExist(required);
            node.addDependentExt(nodes.addExtIfNotExist(dependent));
        }
        for (int id = 0; const int weight : weights)
            EXPECT_EQ(nodes.getExtension(id++)->getWeight(), weight);
        EXPECT_EQ(nodes.idsByAscendingWeight(), byWeight);
        EXPECT_EQ(nodes.idsDependentsFirst(), dependentsFirst);
    }
}

TEST(KivoExtLightTest, NodesWithOneIdAreOneLink) {
    CKivoExtLight node(1), required(2), dependent(3), twin(3);
    node.addDependentExt(dependent);
    node.addDependentExt(twin);
    node.addRequiredExt(required);
    EXPECT_TRUE(CKivoExtLight::compDescending(&node, &required));
    EXPECT_FALSE(CKivoExtLight::compDescending(&required, &dependent));

    testing::internal::CaptureStdout();
    node.dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "required Extensions:\n2\ndependent Extensions:\n3\n");
}

}  // namespace
}  // namespace CORVANE_KIVO
