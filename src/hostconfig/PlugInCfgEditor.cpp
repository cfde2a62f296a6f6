#include "hostconfig/PlugInCfgEditor.h"

#include <algorithm>
#include <filesystem>

#include <Poco/String.h>

#include "files/FileOperation.h"
#include "files/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/ReturnData.h"
#include "hostconfig/LineFile.h"
#include "platform/ColonPath.h"

namespace CORVANE_KIVO::CPlugInCfgEditor {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr char kEmptySections[] = "=Path\n=Include\n=Exclude\n=ExcludeRequired\n=MorePluginConfiguration\n";

KivoStatus write(const char* operation, const std::string& file, const std::string& text) {
    const auto status = utils::CFileUtils::writeContentToFile(file, text);
    if (status < 0) {
        logError("CPlugInCfgEditor::%s: writeContentTofile() failed for file \"%s\", status is %d!", operation,
                 file.c_str(), status);
    }
    return status;
}

// Also a link to one.
bool isRegularFile(const std::string& path) {
    std::error_code ignored;
    return CFileOperation::isFile(path) == kSuccess || fs::is_regular_file(path, ignored);
}

// The number of lines when there is no such header.
std::ptrdiff_t findHeader(const Lines& lines, const char* header) {
    return std::ranges::find(lines, header, Poco::trimRight<std::string>) - lines.begin();
}

// Edits the section between two header lines, and tells whether it changed.
bool setListed(Lines& lines, std::ptrdiff_t header, std::ptrdiff_t nextHeader, const std::string& entry,
               bool isWanted) {
    const auto first = lines.begin() + header + 1;
    const auto last = lines.begin() + nextHeader;
    const auto found =
        std::find_if(first, last, [&](const std::string& line) { return line.find(entry) != line.npos; });
    if (isWanted == (found != last))
        return false;
    if (isWanted)
        lines.insert(first, entry + '\n');
    else
        lines.erase(found);
    return true;
}

}  // namespace

KivoStatus createPlugInConfigFile(const std::string& file) {
    logTrace("CPlugInCfgEditor::createPlugInConfigFile: file is \"%s\"", file.c_str());
    if (CFileOperation::exist(file) == kSuccess) {
        if (isRegularFile(file))
            return kSuccess;
        logError("CPlugInCfgEditor::createPlugInConfigFile: plugin file \"%s\" is NOT a file, delete it...",
                 file.c_str());
        if (const auto status = CFileOperation::deleteFile(file); status < 0) {
            return logAndReturn(
                status, "CPlugInCfgEditor::createPlugInConfigFile: deleteFile() failed for file \"%s\", status is %d!",
                file.c_str(), status);
        }
    }

    const std::string folder = fs::path(file).parent_path();
    if (CFileOperation::exist(folder) == kSuccess) {
        logTrace("CPlugInCfgEditor::createPlugInConfigFile: folder exists already...");
        // The trailing "/" looks through a link. Callers learn of this case when they read the file.
        if (CFileOperation::isDirectory(folder + '/') != kSuccess)
            return logAndReturn(kSuccess, "CPlugInCfgEditor::createPlugInConfigFile: \"%s\" is not a folder!",
                                folder.c_str());
    } else if (const auto status = CFileOperation::makeDirectory(folder); status < 0) {
        return logAndReturn(
            status, "CPlugInCfgEditor::createPlugInConfigFile: makeDirectory() failed for \"%s\", status is %d!",
            folder.c_str(), status);
    }
    logTrace("CPlugInCfgEditor::createPlugInConfigFile: write content...");
    return write("createPlugInConfigFile", file, std::string(kByteOrderMark) + kEmptySections);
}

KivoStatus updateOnePluginInConfigFile(const std::string& file, const std::string& pluginPath, bool include,
                                       bool exclude, Listing* before) {
    if ((include || exclude) && hasLineBreak(pluginPath)) {
        addReturnData(kReturnSourcePath, pluginPath);
        return logAndReturn(kErrInvalidPath,
                            "CPlugInCfgEditor::updateOnePluginInConfigFile: the path has a line break!");
    }
    logTrace("CPlugInCfgEditor::updateOnePluginInConfigFile: calling createPlugInConfigFile()...");
    if (const auto status = createPlugInConfigFile(file); status < 0) {
        return logAndReturn(status,
                            "CPlugInCfgEditor::updateOnePluginInConfigFile: createPlugInConfigFile() failed for "
                            "\"%s\", status is %d!",
                            file.c_str(), status);
    }

    LineFile content(utils::CFileUtils::fileNameToContent(file));
    const auto includeAt = findHeader(content.lines, "=Include");
    const auto excludeAt = findHeader(content.lines, "=Exclude");
    const auto requiredAt = findHeader(content.lines, "=ExcludeRequired");
    if (includeAt >= excludeAt || excludeAt >= requiredAt || requiredAt == std::ssize(content.lines)) {
        addReturnData(kReturnSourcePath, file);
        return logAndReturn(kErrBadPlugInConfigFile,
                            "CPlugInCfgEditor::updateOnePluginInConfigFile: includePlugInCfg txt is illegal!");
    }

    // The later section first, so that the earlier one stays where it was found.
    const auto entry = '"' + platform::colonPath(pluginPath) + '"';
    const bool isExclusionChanged = setListed(content.lines, excludeAt, requiredAt, entry, exclude);
    const bool isInclusionChanged = setListed(content.lines, includeAt, excludeAt, entry, include);
    const auto status = isExclusionChanged || isInclusionChanged
                            ? write("updateOnePluginInConfigFile", file, content.text())
                            : kSuccess;
    if (status >= 0 && before)
        *before = {.isIncluded = include != isInclusionChanged, .isExcluded = exclude != isExclusionChanged};
    return status;
}

}  // namespace CORVANE_KIVO::CPlugInCfgEditor
