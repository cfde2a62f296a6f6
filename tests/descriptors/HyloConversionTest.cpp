/*
 * Turns JSON plugin manifests into descriptor information, both from a package folder and from
 * manifest text alone. One manifest template serves most cases: each supplies members that
 * override the sound ones, and the result is judged by status and, for refusals, by the last log
 * line. A plugin with a native addon is reported as hybrid and must also match the machine it runs
 * on.
 */
#include "descriptors/ManifestConverter.h"
#include "support/CapturedLog.h"
#include "support/ContextTest.h"

namespace CORVANE_KIVO {
namespace {

using namespace support;
using namespace testing;
using namespace CManifestConverter;
using enum ExtensionPackageType;

using HyloConversionTest = ContextTest;

// A sound manifest, in which the given members replace those of the same name.
std::string manifestWith(const std::string& members) {
    // The given members come last, so overriding relies on the parser letting the last of two
    // equal names win. They must not be empty, or a trailing comma would break the JSON.
    return R"({"id": "my.tool", "name": "Tool", "version": "1", "host": {"app": "DRW", "minVersion": "22.0"}, )" +
           members + "}";
}

TEST_F(HyloConversionTest, ReadsThePluginInsideAPackage) {
    const auto package = at("/tmp/package");
    writeFile(package + "/tool/mac/arm64/tool.hyloaddon");
    writeFile(package + "/tool/manifest.json", R"({
        "id": "my.tool", "name": {"default": "Größe", "de": "x"}, "version": "1.200.3.4", "manifestVersion": 6,
        "host": {"app": "DRW", "minVersion": "22.0", "maxVersion": "25.1"}, "icons": [],
        "requiredPermissions": {"network": {}, "clipboard": false, "enableAddon": true},
        "addon": {"name": "tool.hyloaddon"}})");

    const auto [status, info] = generatePavoForHyloExtension(package, Hlox);
    ASSERT_EQ(status, kSuccess);
    EXPECT_THAT(std::tie(info.m_id, info.m_name, info.m_version, info.m_specialType),
                FieldsAre("my.tool", "Größe", "1.200.3", KivoExtensionSpecialType::Hybrid));
    EXPECT_THAT(info.m_products, ElementsAre(CPavoProductInfo("DRW", "22.0", "25.1")));
}

TEST_F(HyloConversionTest, APackageNeedsAManifestWithContent) {
    const auto package = makeFolder(at("/tmp/package"));
    EXPECT_EQ(generatePavoForHyloExtension(package, Hlox).status, kErrPluginFolderNotFound);
    // The empty file is enough for the plugin folder to be found, so the error moves on from a
    // missing folder to a missing manifest content.
    writeFile(package + "/manifest.json");
    EXPECT_EQ(generatePavoForHyloExtension(package, Hlox).status, kErrPathNotFound);
}

TEST_F(HyloConversionTest, AcceptsOrdinaryPlugins) {
    // These sit just inside the limits: manifest version 4 passes for this package type where 3 is
    // refused, and an empty "maxVersion" passes where null is not. An addon without a name leaves
    // the plugin ordinary, even with the permission given as the string "true". The version "1" is
    // padded to "1.0.0".
    for (const auto& [members, type] : std::vector<std::pair<std::string, ExtensionPackageType>>{
             {R"("manifestVersion": 4)", Hlox},
             {R"("host": {"app": "ORVO", "minVersion": "1", "maxVersion": ""})", Orvx},
             {R"("requiredPermissions": {"enableAddon": "true"}, "addon": {"name": ""})", Unknown},
             {R"("addon": {})", Tarn},
         }) {
        const auto [status, info] = generatePavoFromHyloManifestContent(manifestWith(members), type, "");
        EXPECT_THAT(std::tie(status, info.m_version, info.m_specialType),
                    FieldsAre(kSuccess, "1.0.0", KivoExtensionSpecialType::Ordinary))
            << members;
    }
}

TEST_F(HyloConversionTest, TheFirstBrokenRuleIsLogged) {
    struct Case {
        std::string members;
        const char* line;
        ExtensionPackageType type = Unknown;
        KivoStatus status = kErrInvalidManifest;
    };
    const auto notJson = "Unable to parse json";
    const auto unreadable = "hylo manifest file is invalid or fields missing, Last error: ";
    const auto basic = "Basic info is invalid";
    const auto noPermission = "Required permissions 'enableAddon' is missing in the requiredPermissions property";
    // Ends at an open member, so that each row can supply its own permissions object.
    const std::string hybrid = R"("manifestVersion": 6, "addon": {"name": "a.hyloaddon"}, "requiredPermissions": )";
    // Rows run in the order of the checks: parsing, field types, basic values, manifest version,
    // addon, permissions, platform. The "cut" row leaves a string open that swallows the closing
    // brace, the "deep" row nests 100,000 arrays, and the "huge" row pads a single digit with
    // 33,554,432 blanks.
    const Case cases[] = {
        {R"("cut": "off)", notJson},
        {R"("deep": )" + std::string(100'000, '[') + std::string(100'000, ']'), notJson},
        {R"("huge": )" + std::string(32 << 20, ' ') + '0', notJson},
        {R"("id": null)", unreadable},
        {R"("name": {})", unreadable},
        {R"("host": [])", unreadable},
        {R"("host": {"app": "DRW"})", unreadable},
        {R"("host": {"app": "DRW", "minVersion": "1.0", "maxVersion": null})", unreadable},
        {R"("manifestVersion": "6")", unreadable},
        {R"("requiredPermissions": [])", unreadable},
        {R"("addon": "a.hyloaddon")", unreadable},
        {R"("id": "")", basic},
        {R"("id": "../up")", basic},
        {R"("id": "a\u0000b")", basic},
        {R"("name": 7)", basic},
        {R"("name": "ab")", basic},
        {R"("version": "1..2")", basic},
        {R"("version": "1.100.0")", basic, Orvx},
        {R"("host": {})", basic},
        {R"("host": {"app": "DRW", "minVersion": "x"})", basic},
        {R"("host": {"app": "DRW", "minVersion": "1.0", "maxVersion": "x"})", basic},
        {R"("host": {"app": "orvo", "minVersion": "1.0"})", "Invalid Manifest version number", Orvx},
        {R"("manifestVersion": 3)", "Invalid Manifest version number", Hlox},
        {R"("requiredPermissions": {"enableAddon": false})", "Addon file name is missing"},
        {R"("addon": {"name": "a.HYLOADDON"})", "Addon file name is invalid"},
        {R"("addon": {"name": "../a.hyloaddon"})", "Addon file name is invalid"},
        {R"("addon": {"name": "a.hyloaddon"}, "manifestVersion": 5)", "Manifest version should be 6 & above"},
        {hybrid + R"({"network": {}})", "required Permission field is empty"},
        {hybrid + R"({"clipboard": true})", noPermission},
        {hybrid + R"({"enableAddon": false})", noPermission},
        {hybrid + R"({"enableAddon": true})", "Machine Platform is not compatible", Hlox, kErrIncompatiblePlatform},
    };
    const CapturedLog log;
    for (const auto& [members, line, type, status] : cases) {
        // Cut to 100 characters, because the padded row would otherwise put over 33 million into a
        // failure message.
        SCOPED_TRACE(members.substr(0, 100));
        EXPECT_EQ(generatePavoFromHyloManifestContent(manifestWith(members), type, at("/tmp")).status, status);
        EXPECT_THAT(log.lines().back(), StartsWith(std::string("[ERROR] ") + line));
    }
    // The last text is "{}" in UTF-16 with a byte order mark. Its length of 6 is given explicitly,
    // since construction from the literal alone would stop at the first zero byte.
    for (const auto& text : {std::string(), std::string("[]"), std::string("\xff\xfe{\0}\0", 6)})
        EXPECT_EQ(generatePavoFromHyloManifestContent(text, Unknown, "").status, kErrInvalidManifest);
}

}  // namespace
}  // namespace CORVANE_KIVO
