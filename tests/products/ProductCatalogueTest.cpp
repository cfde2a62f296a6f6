#include "support/ProductTest.h"

namespace {

using namespace CORVANE_KIVO;
using namespace support;

using Texts = std::map<std::string, std::string>;
using ProductCatalogueTest = ProductTest;

TEST_F(ProductCatalogueTest, FindsAVanishedProductOnlyByIdAndSpecifier) {
    auto& products = catalogue();
    products.m_dbOnlyProductList = {folvia, std::make_shared<CProduct>(*painter)};
    std::erase(products.m_productList, folvia);

    EXPECT_EQ(products.getProductById(painter->m_id), painter);
    EXPECT_EQ(products.getProductById(folvia->m_id), folvia);
    EXPECT_EQ(products.getProductById(kVirtualProductId), nullptr);
    EXPECT_EQ(products.getProductbySpecifier("FLVA-18.1.0"), folvia);
    EXPECT_EQ(products.getProductBySapCode("PNTR"), painter);
    EXPECT_EQ(products.getProductBySapCode("FLVA"), nullptr);
    EXPECT_TRUE(products.doesProductExists("PNTR-25.2.0"));
    EXPECT_TRUE(products.doesProductExists("VProduct"));
    EXPECT_FALSE(products.doesProductExists("FLVA-18.1.0"));
}

TEST_F(ProductCatalogueTest, KeepsTheLowestHyloVersionAndTheFirstListingDefault) {
    CProductCatalogue products;
    products.addHyloHost("AAAA", "22.0", {{"hylohostcode", "A"}, {"minmoroversion", "3.0"}});
    products.addHyloHost("AAAA", "9.0", {{"hylohostcode", "A"}, {"minmoroversion", "3.1"}, {"isshowlisting", "false"}});
    products.addHyloHost("AAAA", "30.0", {{"hylohostcode", "B"}, {"minmoroversion", "3.0"}});
    products.addHyloHost("AAAA", "1.0", {{"hylohostcode", "A"}, {"minmoroversion", "2.0"}});
    products.addHyloHost("BETA", "1.0", {{"hylohostcode", "A"}});
    products.addHyloHost("CCCC", "1.0", {{"minmoroversion", "3.0"}, {"isshowlisting", "false"}});
    products.addHyloHost("", "1.0", {{"hylohostcode", "A"}, {"minmoroversion", "3.0"}});

    EXPECT_THAT(products.getSapCodeForHyloHost("A").value, testing::ElementsAre("AAAA", "BETA"));
    EXPECT_EQ(products.getSapCodeForHyloHost("").status, kErrUnknownHyloHost);
    EXPECT_EQ(products.getMinSupportedHyloVersionBySAPCode("AAAA"), "9.0");
    EXPECT_EQ(products.getMinSupportedHyloVersionBySAPCode("BETA"), "");
    EXPECT_EQ(products.m_showListingByHostCode, (Texts{{"", "false"}, {"A", "true"}}));
}

TEST_F(ProductCatalogueTest, CollectsTheFileTypesThatHaveADestination) {
    catalogue().initNonTarnFileType(
        20, {{"productname", "Writer"}, {"nontarnfiletype", " brush ,,font"}, {"brush-destination", "$writer"}});
    catalogue().initNonTarnFileType(21, {{"nontarnfiletype", "font"}, {"font-destination", "$fonts"}});
    EXPECT_EQ(catalogue().m_nonTarnFileTypes,
              (NonTarnFileTypes{{"brush", {{14, "Painter", "$painter_user/Brushes"}, {20, "Writer", "$writer"}}},
                                {"others", {{0, "", "$downloads"}}}}));
}

TEST_F(ProductCatalogueTest, ChoosesTheFennFolderBySuite) {
    EXPECT_EQ(getPublicFennExtensionFolder(vantor->getSuite()), systemCorvane + "/FennServiceManager4/extensions");
    EXPECT_EQ(getMyFennExtensionFolder(painter->getSuite()), userCorvane + "/FENN/extensions");
    EXPECT_EQ(getMyFennExtensionFolder(-1), "");
}

}  // namespace
