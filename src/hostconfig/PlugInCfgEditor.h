// The text file from which the page-layout hosts learn which plug-ins to load in addition and which to leave out.
#pragma once

#include <string>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO::CPlugInCfgEditor {

// Makes the file with its empty sections, in place of anything but a regular file.
KivoStatus createPlugInConfigFile(const std::string& file);

// The sections in which a plug-in is listed.
struct Listing {
    bool isIncluded = false;
    bool isExcluded = false;
};

// Makes the file if need be, and puts the plug-in into or takes it out of "=Include" and "=Exclude". Other lines stay,
// and nothing is written without a change. A path with a line break cannot be listed: kErrInvalidPath. Once the file
// is written, `before` learns how the plug-in was listed, so that the change can be taken back.
KivoStatus updateOnePluginInConfigFile(const std::string& file, const std::string& pluginPath, bool include,
                                       bool exclude, Listing* before = nullptr);

}  // namespace CORVANE_KIVO::CPlugInCfgEditor
