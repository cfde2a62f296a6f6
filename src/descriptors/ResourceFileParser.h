// The texts of a multilingual descriptor, which its package holds as one XML file for each locale.
#pragma once

#include <map>
#include <string>

#include "KivoCoreLib.h"
#include "model/ExtPavoInfo.h"
#include "model/StructDBExtL10nInfo.h"

namespace CORVANE_KIVO {

// From a resource id to the name of the field that takes its text, such as "NameResStr".
using ResourceIdMap = std::map<std::string, std::string>;

// By locale.
using ResourceMap = std::map<std::string, CStructDBExtL10nInfo>;

namespace CResourceFileParser {

// The descriptor's resource ids. One that several fields share, the empty one too, belongs to the first of them.
ResourceIdMap resourceIdsOf(const CExtPavoInfo& info);

// Replaces `resources` by a record for each file of the folder, in the order of their names, as far as the first
// failure. Throws a Poco::Exception when the folder cannot be opened.
KivoStatus parseResourceFiles(const std::string& folder, const ResourceIdMap& ids, ResourceMap& resources);

// These two work on the current database session. Saving replaces the extension's earlier rows.
KivoStatus getResourceFromDB(int extId, const std::string& locale, CStructDBExtL10nInfo& resource);
KivoStatus saveResourceToDB(int extId, const ResourceMap& resources);

}  // namespace CResourceFileParser
}  // namespace CORVANE_KIVO
