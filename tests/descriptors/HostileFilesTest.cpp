/*
 * Feeds one set of hostile XML texts to each descriptor reader and expects that reader's own parse
 * error each time. The fixture shapes the texts to the root element a reader expects, writes them
 * one after another to the same file and calls the reader through a callback.
 */
#include "descriptors/CompanionFiles.h"
#include "descriptors/ManifestConverter.h"
#include "descriptors/PavoParser.h"
#include "descriptors/ResourceFileParser.h"
#include "support/ContextTest.h"
#include "support/HostileXml.h"

namespace CORVANE_KIVO {
namespace {

using namespace support;

class HostileFilesTest : public ContextTest {
protected:
    // The root and its attributes are sound, so that only what is hostile can fail the file.
    void expectEach(const char* root, const char* attributes, KivoStatus status,
                    const std::function<KivoStatus()>& read) {
        // The texts are built around the path of a real file, so a reader that resolved such a
        // reference would find something to load.
        for (const auto& [name, text] : hostileXml(root, writeFile(at("/tmp/secret"), "secret"), attributes)) {
            writeFile(file, text);
            EXPECT_EQ(read(), status) << name;
        }
    }

    // Kept apart from the file path because the resource reader is given a folder instead of a
    // single file.
    const std::string folder = at("/tmp/package");
    const std::string file = folder + "/file.xml";
};

TEST_F(HostileFilesTest, PavoDescriptor) {
    CExtPavoInfo info;
    expectEach("velmor-extension", "name='n' version='1'", kErrPavoParseFailed,
               [&] { return CPavoParser::parse(file, info); });
}

TEST_F(HostileFilesTest, PavoEntriesCannotMultiplyWhatTheirGroupSays) {
    for (const std::string attribute : {"lang", "products"}) {
        // The file is only about 270 KB, but copying the 100,000-character attribute into each of
        // the 5000 entries would take 500 million characters, so parsing has to fail instead.
        writeFile(file, "<velmor-extension name='n' version='1'><files " + attribute + "='" +
                            std::string(100'000, 'x') + "'>" + repeated("<file source='s' destination='d'/>", 5000) +
                            "</files></velmor-extension>");
        CExtPavoInfo info;
        EXPECT_EQ(CPavoParser::parse(file, info), kErrPavoParseFailed);
    }
}

TEST_F(HostileFilesTest, FennManifest) {
    std::string pavoPath;
    expectEach("ExtensionManifest", "", kErrManifestNotReadable,
               [&] { return CManifestConverter::generatePavoFromFennManifestFile(file, pavoPath); });
}

TEST_F(HostileFilesTest, ResourceFile) {
    ResourceMap resources;
    expectEach("resources", "", kErrResourceParseFailed,
               [&] { return CResourceFileParser::parseResourceFiles(folder, {}, resources); });
}

TEST_F(HostileFilesTest, MetaInformation) {
    CExtMetaInfo info;
    expectEach("meta-info", "", kErrXmlParseFailed, [&] { return readMetaInfo(file, info); });
}

}  // namespace
}  // namespace CORVANE_KIVO
