#include <gmock/gmock.h>

#include "products/InfoJson.h"

namespace CORVANE_KIVO {
namespace {

using namespace CUtility;
using testing::HasSubstr;

TEST(InfoJsonTest, ListsEachRequestedProductOnceInTheOrderOfTheCodes) {
    const VersionsBySapCode products{{"A", {"2.0", "1.0"}}, {"B", {}}};
    const std::string both = R"([{"SAPCode":"A","versions":["2.0","1.0"]},{"SAPCode":"B","versions":[]}])";
    EXPECT_EQ(getProductInfoJson(products, {}), both);
    EXPECT_EQ(getProductInfoJson(products, {"B", "unknown", "A", "B"}), both);
    EXPECT_EQ(getProductInfoJson(products, {"unknown"}), "[]");
}

TEST(InfoJsonTest, DescribesAnExtensionAndWhyItIsDisabled) {
    EXPECT_EQ(getPluginInfoJson({}), "[]");

    PluginInfo plugin{"id", "a \"name\"", "1.2", "HYLO", false, "", {{"B", "2.0"}, {"A", "1.0"}}, "Valk"};
    EXPECT_EQ(getPluginInfoJson({plugin}),
              R"([{"host":[{"SAPCode":"B","version":"2.0"},{"SAPCode":"A","version":"1.0"}],"id":"id",)"
              R"("installSource":"Valk","name":"a \"name\"","reasonCode":"","state":"enabled","type":"HYLO",)"
              R"("versionString":"1.2"}])");

    plugin = {.type = "FENN", .isDisabled = true, .state = "DisabledUninstall"};
    EXPECT_THAT(getPluginInfoJson({plugin}),
                HasSubstr(R"("reasonCode":"orphanDisabled","state":"disabled","type":"TARN")"));
    plugin.state = "DisabledSignOut";
    EXPECT_THAT(getPluginInfoJson({plugin}), HasSubstr(R"("reasonCode":"userDisabled")"));
}

}  // namespace
}  // namespace CORVANE_KIVO
