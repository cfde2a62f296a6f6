/*
 * Feeds property list text to PropertyList::parse and queries the result, which is empty when the
 * text is refused.
 */
#include <gtest/gtest.h>

#include "platform/PropertyList.h"
#include "support/Files.h"
#include "support/HostileXml.h"
#include "support/RootTest.h"

namespace platform {
namespace {

using PropertyListTest = support::RootTest;

TEST_F(PropertyListTest, ReadsTextsAndArraysOfADictionary) {
    const std::string padded = "<?xml version='1.0'?><plist><dict><key>CFBundleShortVersionString</key><string>1.2"
                               "</string><key>Types</key><array><string>a</string><dict/></array></dict></plist>" +
                               std::string(16, '\0') + "binary tail";
    // The zero bytes and foreign data after the closing tag must not spoil the list.
    const auto list = PropertyList::parse(padded);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->textOf("CFBundleShortVersionString"), "1.2");
    // The key exists but holds an array, so there is no text; in the same way arrayOf gives null
    // for a string.
    EXPECT_EQ(list->textOf("Types"), std::nullopt);
    ASSERT_NE(list->arrayOf("Types"), nullptr);
    EXPECT_EQ(list->arrayOf("Types")->size(), 2u);
    EXPECT_EQ(list->arrayOf("CFBundleShortVersionString"), nullptr);
}

TEST_F(PropertyListTest, HostileListsAreRefusedPromptly) {
    const auto secret = at("/secret");
    support::writeFile(secret, "secret");
    for (const auto& [name, text] : support::hostileXml("plist", secret)) {
        SCOPED_TRACE(name);
        EXPECT_EQ(PropertyList::parse(text), std::nullopt);
    }
    // This is well-formed XML, yet it is refused because the plist holds two values side by side.
    EXPECT_EQ(PropertyList::parse("<plist><string>a</string><string>b</string></plist>"), std::nullopt);
}

}  // namespace
}  // namespace platform
