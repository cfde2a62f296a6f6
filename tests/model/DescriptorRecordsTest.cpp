/*
 * Checks how descriptor records split lists, pass on defaults and compare with each other. The
 * tests build their records in memory and share nothing, so they can run in any order.
 */
#include <gmock/gmock.h>

#include "model/DestFileInfo.h"
#include "model/ExtPavoInfo.h"
#include "model/ProductData.h"

namespace CORVANE_KIVO {
namespace {

using testing::ElementsAre;

TEST(DescriptorRecordsTest, SplitsProductNamesAtCommas) {
    // An empty name is dropped at the front, where a comma before A gives only A, but kept in the
    // middle and at the end. An empty list gives one empty name, and blanks are not trimmed.
    const std::pair<const char*, std::set<std::string>> cases[] = {
        {"b,a,b", {"a", "b"}}, {",A", {"A"}}, {"A,,B", {"", "A", "B"}}, {"A,", {"", "A"}}, {"", {""}}, {" A", {" A"}},
    };
    for (const auto& [list, names] : cases) {
        CExtContentFile file;
        file.setProducts(list);
        EXPECT_EQ(file.m_products, names) << list;
    }
}

TEST(DescriptorRecordsTest, AGroupFillsOnlyTheGapsOfAnEntry) {
    CExtContentFileList group{.m_lang = "de_DE", .m_defaultFileType = KivoContentFileType::Fxrs};
    group.setProducts("A");
    CExtContentFile bare;
    const CExtContentFile complete{.m_products = {"B"}, .m_fileType = KivoContentFileType::Plugin, .m_lang = "fr_FR"};
    // A copy, since addContentFile() writes the group's values into the file it is given.
    auto added = complete;

    group.addContentFile(bare);
    group.addContentFile(added);
    EXPECT_EQ(bare, (CExtContentFile{.m_products = {"A"}, .m_fileType = KivoContentFileType::Fxrs, .m_lang = "de_DE"}));
    EXPECT_THAT(group.m_files, ElementsAre(bare, complete));
}

TEST(DescriptorRecordsTest, RequiredNamesAreKeptOnceAndTakeTheSuffix) {
    CExtPavoInfo descriptor("ext", "1.0", {});
    for (const char* name : {"a", "b", "a"})
        descriptor.addDependency(name);
    // Changes the descriptor's own name and the names already added.
    descriptor.addSuffix("_x");
    EXPECT_EQ(descriptor.m_name, "ext_x");
    EXPECT_THAT(descriptor.m_dependencies, ElementsAre("a_x", "b_x"));
}

TEST(DestFileInfoTest, AStoredRecordEqualsTheOneThatWasInstalled) {
    const CDestFileInfo installed{.m_source = "a", .m_unpackedPath = "/tmp/a", .m_destination = "/A"};
    // The unpacked path and the file id take no part in the comparison; the case of the
    // destination and the sharing do.
    EXPECT_EQ(installed, (CDestFileInfo{.m_source = "a", .m_destination = "/A", .m_fileId = 17}));
    EXPECT_NE(installed, (CDestFileInfo{.m_source = "a", .m_destination = "/a"}));
    EXPECT_NE(installed, (CDestFileInfo{.m_source = "a", .m_destination = "/A", .m_isShared = true}));
}

TEST(ProductPcdInfoTest, ListsEachLocaleOnceAndKeepsTheLast) {
    ProductPcdInfo product;
    product.getLocale("en_US,,fr_FR,en_US,");
    EXPECT_THAT(product.locales, ElementsAre("en_US", "", "fr_FR"));
    // The last item is the second en_US: the closing comma adds nothing, while the empty item in
    // the middle counts.
    EXPECT_EQ(product.locale, "en_US");
}

}  // namespace
}  // namespace CORVANE_KIVO
