/*
 * Checks the XML reader from both sides: which text it accepts, and which files it is willing to
 * open. Text goes through xml::parse, which either builds a tree or reports to a Handler, and the
 * limits on markup size and depth are tried close to their edges. Files go through xml::parseFile
 * or readRegularFile, which take regular files only. Refusals show as Poco exceptions from the xml
 * functions, and as an empty result with errno set from readRegularFile.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <Poco/XML/XMLException.h>
#include <gtest/gtest.h>

#include "platform/FileDescriptor.h"
#include "platform/Xml.h"
#include "support/ChildProcesses.h"
#include "support/Files.h"
#include "support/HostileXml.h"
#include "support/RootTest.h"

namespace platform {
namespace {

using XmlTest = support::RootTest;

TEST_F(XmlTest, TheTreeKeepsTextAndExpandsHarmlessEntities) {
    // Character data may exceed the markup limit: this text is twice as long and still has to
    // arrive whole.
    const std::string longText(2 * xml::kMaxMarkupSize, 'x');
    // Byte 0x80 is the euro sign in windows-1252, so the "€" expected below shows that the
    // declared encoding was used. The external DTD does not exist, and naming it must not make the
    // parse fail.
    const auto document =
        xml::parse("<?xml version='1.0' encoding='windows-1252'?><!DOCTYPE r SYSTEM 'absent.dtd' [<!ENTITY v '1.0'>]>"
                   "<r v='&v;' empty=''> <a>\x80</a><!--a--><b/><a><![CDATA[" +
                   longText + "]]></a></r>");
    const auto& root = *document->documentElement();

    EXPECT_EQ(xml::findAttribute(root, "v"), "1.0");
    EXPECT_EQ(xml::findAttribute(root, "empty"), "");
    EXPECT_EQ(xml::findAttribute(root, "absent"), std::nullopt);
    // White space between elements stays in the tree as a text node, so the first child is not the
    // first element.
    EXPECT_EQ(root.firstChild()->nodeValue(), " ");
    const auto children = xml::childElements(root, "a");
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->innerText(), "€");
    // Compared outside EXPECT_EQ, so that a mismatch does not print the whole long text.
    EXPECT_TRUE(children[1]->innerText() == longText);
}

// Each comment, instruction and end tag is markup of its own, however many stand in a row; one that is too long is not.
TEST_F(XmlTest, ALongRunOfSmallMarkupIsRead) {
    std::string run;
    while (run.size() < 2 * xml::kMaxMarkupSize)
        run += "<!-- note --><?pi data?>";
    std::string nested = "<r>" + run;
    // With the root element this makes exactly kMaxDepth levels, the deepest nesting expected to
    // pass.
    for (int depth = 0; depth < xml::kMaxDepth - 1; ++depth)
        nested += "<a" + std::string(5000, 'a') + '>';
    for (int depth = 0; depth < xml::kMaxDepth - 1; ++depth)
        nested += "</a" + std::string(5000, 'a') + '>';
    nested += run + "</r>";
    xml::Handler handler;
    EXPECT_EQ(xml::parse(nested)->documentElement()->nodeName(), "r");
    EXPECT_NO_THROW(xml::parse(nested, handler));

    for (const auto& tooLong : {"<r><!--" + std::string(2 * xml::kMaxMarkupSize, '-') + "--></r>",
                                "<r><?pi " + std::string(2 * xml::kMaxMarkupSize, 'x') + "?></r>"})
        EXPECT_THROW(xml::parse(tooLong), Poco::Exception);
}

TEST_F(XmlTest, APrefixNeedsADeclarationOnlyWithNamespaces) {
    EXPECT_THROW(xml::parse("<p:r/>"), Poco::Exception);
    // With namespaces off the colon is an ordinary part of the name, and no declaration is looked
    // for.
    EXPECT_EQ(xml::parse("<p:r/>", xml::Namespaces::Off)->documentElement()->nodeName(), "p:r");
}

TEST_F(XmlTest, HostileDocumentsEndInAnException) {
    const auto secret = at("/secret");
    // The file really exists, so a document that managed to pull it in would not fail merely
    // because it was absent.
    support::writeFile(secret, "secret");
    for (const auto& [name, text] : support::hostileXml("r", secret)) {
        SCOPED_TRACE(name);
        xml::Handler handler;
        EXPECT_THROW(xml::parse(text), Poco::Exception);
        EXPECT_THROW(xml::parse(text, handler), Poco::Exception);
    }
}

TEST_F(XmlTest, APathNamesARegularFileAndIsNoUri) {
    // Read as a URI, this name would have "%20" decoded to a blank and would end at the "#", so
    // another file would be looked for.
    const auto file = at("/a%20b #1?.xml");
    support::writeFile(file, "<r/>");
    EXPECT_EQ(xml::parseFile(file)->documentElement()->nodeName(), "r");

    ASSERT_EQ(mkfifo(at("/pipe").c_str(), S_IRWXU), 0);
    for (const auto& other : {"file://" + file, at("/pipe"), at("/tmp"), std::string()})
        EXPECT_THROW(xml::parseFile(other), Poco::FileException) << other;
}

// A file that others may replace is read from the descriptor that was checked, so a FIFO swapped in between a look and
// an open never makes the reader wait for a writer.
TEST_F(XmlTest, AFileIsReadOnceAndNeverWaitedFor) {
    const auto file = at("/shared.xml");
    const auto pipe = at("/pipe");
    const auto bystander = at("/bystander.xml");
    support::writeFile(bystander, "<r/>");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
    // Runs in a child so that a reader stuck on the FIFO ends with the alarm after 20 seconds
    // instead of hanging the whole test run.
    const support::ChildProcess reader([&] {
        ::alarm(20);
        std::atomic<bool> done = false;
        // Each new entry is linked under a second name and renamed over the file, so once the file
        // is there its path changes between regular file and FIFO in one step and is never vacant.
        std::thread swapper([&] {
            const auto next = file + ".next";
            for (bool isPipe = false; !done; isPipe = !isPipe) {
                ::link(isPipe ? pipe.c_str() : bystander.c_str(), next.c_str());
                ::rename(next.c_str(), file.c_str());
            }
        });
        for (int round = 0; round < 3000; ++round) {
            try {
                // A FileException is a proper answer here, since the path may be the FIFO or may
                // not have been made yet; what counts is that the call returns.
                xml::parseFile(file);
            } catch (const Poco::FileException&) {
            }
        }
        // Has to come before the join, because the swapper loops until it sees this flag.
        done = true;
        swapper.join();
    });
}

TEST_F(XmlTest, OnlyARegularFileWithinTheLimitIsRead) {
    const auto file = support::writeFile(at("/a.xml"), "<r/>");
    support::makeLink(at("/link.xml"), file);
    // Growing the file by its size alone puts it one byte over the limit without writing that much
    // data.
    std::filesystem::resize_file(support::writeFile(at("/large.xml")), xml::kMaxDocumentSize + 1);
    ASSERT_EQ(::mkfifo(at("/pipe").c_str(), S_IRWXU), 0);
    const std::pair<std::string, int> cases[] = {
        {at("/link.xml"), ELOOP}, {at("/pipe"), EINVAL}, {at("/tmp"), EISDIR}, {at("/large.xml"), EFBIG}};
    for (const auto& [path, code] : cases) {
        EXPECT_FALSE(readRegularFile(path, xml::kMaxDocumentSize)) << path;
        EXPECT_EQ(errno, code) << path;
    }
    // The limit is inclusive: the text has 4 bytes, so 4 lets it through and 3 does not.
    EXPECT_EQ(readRegularFile(file, 4), "<r/>");
    EXPECT_FALSE(readRegularFile(file, 3));
    // Too large a file is reported as an XML error, not a file error, so a handler for
    // FileException alone does not catch it.
    EXPECT_THROW(xml::parseFile(at("/large.xml")), Poco::XML::XMLException);
    EXPECT_THROW(xml::parseFile(at("/link.xml")), Poco::FileException);
}

}  // namespace
}  // namespace platform
