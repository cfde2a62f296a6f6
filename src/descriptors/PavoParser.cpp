/*
 * Turns a descriptor file into a filled CExtPavoInfo in three steps: read the text, cut the
 * configuration changes out, and let the handler work through the rest. Failure comes by two ways,
 * rules that the handler notes and Poco exceptions, and both end in the same status.
 */
#include "descriptors/PavoParser.h"

#include <iostream>
#include <utility>

#include <Poco/Exception.h>

#include "descriptors/PavoHandler.h"

namespace CORVANE_KIVO::CPavoParser {
namespace {

// Takes the first block out of the document; empty when there is none.
std::string cutConfigChanges(std::string& document) {
    const auto start = document.find(kConfigChangesStart);
    // Without a start marker this search begins at npos and finds nothing, so the one test below
    // covers both markers.
    const auto end = document.find(kConfigChangesEnd, start);
    if (end == std::string::npos)
        return {};
    auto block = document.substr(start, end + kConfigChangesEnd.size() - start);
    document.erase(start, block.size());
    return block;
}

}  // namespace

KivoStatus parse(const std::string& path, CExtPavoInfo& info) {
    try {
        auto document = xml::readFile(path);
        if (auto block = cutConfigChanges(document); !block.empty())
            info.m_configChanges = std::move(block);
        CPavoHandler handler(info);
        xml::parse(document, handler);
        return handler.hasError() ? kErrPavoParseFailed : kSuccess;
    } catch (const Poco::Exception& exception) {
        std::cerr << "CPavoParser::parse: Failed to parse pavo, Poco::Exception : " << exception.displayText()
                  << std::endl;
        return kErrPavoParseFailed;
    }
}

}  // namespace CORVANE_KIVO::CPavoParser
