#include <filesystem>

#include "NestoUtils/files/DiskImages.h"
#include "NestoUtils/files/EmbeddedData.h"
#include "UtilitiesTest.h"
#include "platform/Bundle.h"

namespace NestoUtils::FileUtils {
namespace {

using namespace support;
using StringUtils::PackageVersion;
using testing::Contains;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;

// The disk-image tool knows one attached image, and can attach and detach only what is called "good".
class DiskImagesTest : public UtilitiesTest {
protected:
    const std::string volume = at("/Volumes/Setup");
    const std::string calls = installTool("/usr/bin/hdiutil", R"(
[ "$1" = info ] || exec test "$2" = good
echo '<plist><dict><key>images</key><array><string>no image</string><dict>
    <key>image-path</key><string>/images/setup.dmg</string>
    <key>system-entities</key><array>
        <dict><key>dev-entry</key><string>/dev/disk4</string></dict>
        <dict><key>mount-point</key><string>)" + volume + R"(</string></dict>
    </array></dict></array></dict></plist>')");
};

TEST_F(DiskImagesTest, AttachesAnImageOrFindsWhereItIsAttached) {
    EXPECT_EQ(MountDmgAtPath("good", "/m"), (DmgMount{"/m", true}));
    EXPECT_TRUE(UnmountDmgAtPath("good"));
    EXPECT_EQ(contentOf(calls),
              "attach\ngood\n-noverify\n-noautoopen\n-nobrowse\n-noautofsck\n-readonly\n-quiet\n-mountpoint\n/m\n"
              "detach\ngood\n-quiet\n");

    EXPECT_EQ(MountDmgAtPath("/images/./setup.dmg", "/m"), (DmgMount{volume, false}));
    EXPECT_FALSE(MountDmgAtPath("/images/other.dmg", "/m"));
    EXPECT_EQ(GetDmgPathFromMountPath("/dev/disk4"), "/images/setup.dmg");
    EXPECT_FALSE(GetDmgPathFromMountPath("/dev/disk"));

    takeReports();
    installTool("/usr/bin/hdiutil", "exit 1");
    EXPECT_FALSE(MountDmgAtPath("good", "/m") || UnmountDmgAtPath("good"));
    EXPECT_THAT(takeReports(),
                ElementsAre(HasSubstr("NOTE"), HasSubstr("already mounted location"), EndsWith("Failed to unmount")));
}

TEST_F(DiskImagesTest, FindsTheImageThatHoldsTheProgram) {
    const auto program = '/' + std::filesystem::path(platform::mainBundle()).filename().native();
    const std::string code(100'000, 'c');
    for (const auto& [folder, ending] : {std::pair(at("/moved"), 'a'), {volume, 'a'}, {at("/Volumes/Other"), 'b'}}) {
        writeFile(folder + program + "/bin/setup", code + ending);
        makeLink(folder + program + "/setup", "bin/setup");
    }
    describe("volume", "hfsplus /dev/disk3 fixed /Volumes/Other");
    describe("volume", "hfsplus /dev/disk4 removable /Volumes/Setup");

    std::string image;
    std::string mountPoint;
    EXPECT_TRUE(GetSelfDmgPath(at("/moved"), image, mountPoint));
    EXPECT_EQ(image, "/images/setup.dmg");
    EXPECT_EQ(mountPoint, volume);
    EXPECT_FALSE(GetSelfDmgPath(at("/Volumes/Other"), image, mountPoint));
    EXPECT_EQ(image, "");

    describe("os-version", "10.11.6");
    EXPECT_FALSE(GetSelfDmgPath(at("/moved"), image, mountPoint));
    EXPECT_TRUE(GetSelfDmgPath(volume, image, mountPoint));
}

TEST_F(DiskImagesTest, AsksTheSecurityLibraryWhereAProgramCameFrom) {
    const std::string moved = "/tmp/AppTranslocation/Volumes/My%20Setup/Setup.app";
    EXPECT_FALSE(GetMountPathForTranslocatedApp(moved));

    makeLink(at("/System/Library/Frameworks/Security.framework/Security"), builtFile("standins/libSecurity.so"));
    EXPECT_EQ(GetMountPathForTranslocatedApp(moved), "/Volumes/My%20Setup/Setup.app");
    EXPECT_FALSE(GetMountPathForTranslocatedApp("/tmp/AppTranslocation"));
    EXPECT_FALSE(GetMountPathForTranslocatedApp("/Applications/Setup.app"));
    EXPECT_THAT(takeReports().back(), EndsWith("is not translocated"));

    describe("os-version", "10.11.6");
    EXPECT_FALSE(GetMountPathForTranslocatedApp(moved));
}

using EmbeddedDataTest = UtilitiesTest;

std::string littleEndian(uint64_t number, size_t size = 4) {
    std::string bytes;
    for (; bytes.size() < size; number >>= 8)
        bytes += static_cast<char>(number);
    return bytes;
}

std::string bigEndian(uint64_t number, size_t size = 4) {
    const auto bytes = littleEndian(number, size);
    return {bytes.rbegin(), bytes.rend()};
}

std::string patched(std::string bytes, size_t offset, const std::string& patch) {
    return bytes.replace(offset, patch.size(), patch);
}

constexpr size_t kSegmentAt = 40;
constexpr size_t kSectionAt = kSegmentAt + 72 + 80;
constexpr size_t kListAt = kSectionAt + 80;

// Two load commands, of which the second is a segment whose second section is the property list.
std::string thinLibrary(const std::string& key = "CFBundleVersion") {
    const auto list = "<plist><dict><key>" + key + "</key><string>1.2.3</string></dict></plist>";
    std::string bytes(kListAt, '\0');
    for (const auto& [offset, field] :
         {std::pair<size_t, std::string>(0, littleEndian(0xFEEDFACF)),
          {16, littleEndian(2)},
          {32, littleEndian(0x1B) + littleEndian(8)},
          {kSegmentAt, littleEndian(0x19) + littleEndian(kListAt - kSegmentAt) + "__TEXT"},
          {kSegmentAt + 64, littleEndian(2)},
          {kSectionAt, "__info_plist"},
          {kSectionAt + 40, littleEndian(list.size(), 8) + littleEndian(kListAt)}})
        bytes = patched(bytes, offset, field);
    return bytes + list;
}

std::string universalLibrary(const std::string& slice, uint32_t offset = 64) {
    return patched(patched(std::string(64, '\0'), 0, bigEndian(0xCAFEBABE)), 16, bigEndian(offset)) + slice;
}

TEST_F(EmbeddedDataTest, ReadsTheVersionOfThinAndUniversalLibraries) {
    for (const auto& bytes : {thinLibrary(), universalLibrary(thinLibrary())}) {
        PackageVersion version{9, 9, 9, 9, 9};
        EXPECT_TRUE(GetDynamicLibraryVersion(writeFile(at("/library"), bytes), version));
        EXPECT_THAT(version, ElementsAre(1, 2, 3, 9, 9));
    }
    EXPECT_THAT(takeReports(), Contains(EndsWith("Segment loaded: __TEXT and it contains sections: 2")).Times(1));
}

TEST_F(EmbeddedDataTest, ADamagedLibraryHasNoVersion) {
    const auto sound = thinLibrary();
    std::vector<std::string> damaged{
        thinLibrary("AnotherKey"),
        patched(sound, 0, littleEndian(0xFEEDFACE)),
        patched(patched(sound, 16, littleEndian(UINT32_MAX)), 36, littleEndian(0)),
        patched(sound, 36, littleEndian(UINT32_MAX)),
        patched(patched(sound, kSegmentAt + 64, littleEndian(UINT32_MAX)), kSectionAt, "x"),
        patched(sound, kSectionAt + 40, littleEndian(UINT64_MAX, 8)),
        patched(sound, kSectionAt + 48, littleEndian(UINT32_MAX)),
    };
    for (size_t size = 0; size < sound.size(); size += 7)
        damaged.push_back(sound.substr(0, size));

    PackageVersion version{};
    for (size_t index = 0; index < damaged.size(); ++index) {
        EXPECT_FALSE(GetDynamicLibraryVersion(writeFile(at("/thin"), damaged[index]), version)) << index;
        EXPECT_FALSE(GetDynamicLibraryVersion(writeFile(at("/fat"), universalLibrary(damaged[index])), version))
            << index;
    }
    EXPECT_FALSE(
        GetUniversalDynamicLibraryVersion(writeFile(at("/fat"), universalLibrary(sound, UINT32_MAX)), version));
    EXPECT_FALSE(GetDynamicLibraryVersion(at("/missing"), version));
    EXPECT_EQ(version, PackageVersion{});
    EXPECT_THAT(takeReports(), testing::IsSupersetOf({HasSubstr("not matched feedface"), HasSubstr("Failed map"),
                                                      HasSubstr("Failed open")}));
}

TEST_F(EmbeddedDataTest, ReadsTheRegionThatAnImagesTrailerPointsTo) {
    const auto read = [](uint64_t offset, uint64_t length) {
        const auto trailer = patched(std::string(512, '\0'), 216, bigEndian(offset, 8) + bigEndian(length, 8));
        return GetEmbeddedDataFromDMG(writeFile(at("/image"), "data<xml/>" + trailer));
    };
    EXPECT_EQ(read(4, 5), "<xml/");
    EXPECT_EQ(read(4, 518), "<xml/>");
    EXPECT_FALSE(read(4, 519) || read(4, UINT64_MAX) || read(UINT64_MAX, 5));
    EXPECT_FALSE(GetEmbeddedDataFromDMG(writeFile(at("/image"), "shorter than a trailer")));
    EXPECT_FALSE(GetEmbeddedDataFromDMG(at("/missing")));
}

}  // namespace
}  // namespace NestoUtils::FileUtils
