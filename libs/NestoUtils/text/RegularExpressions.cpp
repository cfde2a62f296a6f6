#include "NestoUtils/text/RegularExpressions.h"

#include <boost/regex.hpp>

namespace StringUtils {
namespace {

boost::regex compiled(const std::string& pattern, bool caseSensitive) {
    return boost::regex(pattern, caseSensitive ? boost::regex::perl : boost::regex::perl | boost::regex::icase);
}

}  // namespace

bool MatchRegularExpression(const std::string& pattern, const std::string& text, bool caseSensitive) {
    try {
        return boost::regex_search(text, compiled(pattern, caseSensitive));
    } catch (const std::exception&) {
        return false;
    }
}

std::string ReplaceRegularExpression(const std::string& pattern, const std::string& text,
                                     const std::string& replacement, bool caseSensitive) {
    try {
        return boost::regex_replace(text, compiled(pattern, caseSensitive), replacement);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace StringUtils
