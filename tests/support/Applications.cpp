#include "support/Applications.h"

#include <utility>

#include "platform/Root.h"
#include "support/Files.h"

namespace support {
namespace {

// Below the folder "configuration".
constexpr std::pair<const char*, const char*> kPelloroFiles[] = {
    {"DocumentTypes/VelmorDocumentTypes.xml", R"(<documenttypes><documenttype id="HTML"/></documenttypes>)"},
    {"Menus/menus.xml", R"(<menus><shortcutlist id="MainKeys"><shortcut id="OpenKey"/></shortcutlist>)"
                        R"(<menubar id="Main"><menu id="File"><menuitem id="Open"/></menu></menubar></menus>)"},
    {"objects/insertbar.xml", R"(<insertbarset><insertbar id="Insert"><category id="Common"><button id="Link"/>)"
                              R"(</category></insertbar></insertbarset>)"},
    {"Toolbars/toolbars.xml", R"(<toolbarset><toolbar id="Standard"><button id="Save"/></toolbar></toolbarset>)"},
    {"DataSources/Script/DataSources.xml", R"(<sources><menu id="Sources"><menuitem id="Query"/></menu></sources>)"},
    {"ServerBehaviors/Script/ServerBehaviors.xml",
     R"(<behaviors><menu id="Behaviors"><menuitem id="Repeat"/></menu></behaviors>)"},
    {"ServerFormats/Script/ServerFormats.xml", R"(<formats><menu id="Formats"><menuitem id="Date"/></menu></formats>)"},
    {"ServerFormats/Script/Formats.xml", R"(<formats id="Definitions"><format id="ShortDate"/></formats>)"},
    {"Extensions.txt", "HTM,HTML:HTML Documents\nGIF,JPG:Images\n"},
    {"FTPExtensionMapMac.txt", "GIF\tPlro\tGIFf\tBINARY\nTXT\tPlro\tTEXT\tASCII\n"},
};

constexpr char kVantorTools[] =
    R"(<tools><tool name="arrow"><tool name="lasso"/></tool><tool name="pen"><tool name="brush"/></tool></tools>)";

std::string element(const std::string& name, const std::string& content) {
    return '<' + name + '>' + content + "</" + name + '>';
}

void shipFiles(const Application& application) {
    const auto folder = makeFolder(application.folder());
    if (application.name.starts_with("Pelloro")) {
        for (const auto& [path, content] : kPelloroFiles)
            writeFile(folder + "/configuration/" + path, content);
    } else if (application.name.starts_with("Vantor")) {
        const auto bundle = folder + folder.substr(folder.rfind('/')) + ".app";
        writeFile(bundle + "/Contents/Common/First Run/Tools/toolConfig.xml", kVantorTools);
    }
}

std::string entryOf(const Application& application) {
    const auto& [name, sapCode, version, locales] = application;
    const auto launchFile = application.folder() + '/' + name + ".app/Contents/MacOS/" + name;
    return element("ProductInfo", element("SAPCode", sapCode) + element("CodexVersion", version) +
                                      element("DisplayName", "Corvane " + name) + element("Platform", "mac") +
                                      element("InstallLanguage", locales) + element("LaunchString", launchFile));
}

}  // namespace

std::string Application::folder() const {
    return platform::realPath("/Applications/" + name + ' ' + version.substr(0, version.find('.')));
}

void setApplications(const std::vector<Application>& applications) {
    std::string list;
    for (const auto& application : applications) {
        shipFiles(application);
        list += entryOf(application) + '\n';
    }
    writeFile(platform::realPath(kTrevoList), element("ProductsInfo", list));
}

}  // namespace support
