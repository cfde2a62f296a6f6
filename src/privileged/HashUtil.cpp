#include "privileged/HashUtil.h"

#include <algorithm>

#include "foundation/Log.h"
#include "privileged/HelperProtocol.h"
#include "privileged/MoroHash.h"
#include "wexafoundation/collections/Map.h"
#include "wexafoundation/text/String.h"

namespace CORVANE_KIVO::utils::HashUtil {
namespace {

using namespace wexafoundation;

constexpr int kHashedBytes = 3;

const IWexaString* textOf(const IWexaType& object) {
    const auto* string = dynamic_cast<const IWexaString*>(&object);
    return string ? string : object.ToString();
}

// A batch may be many megabytes long, so only its first units are encoded: one for each byte, and one more that may
// complete a surrogate pair.
std::string leadingBytes(const IWexaString* text) {
    return text->SubString(0, std::min(text->Length(), kHashedBytes + 1))->ToStdString().substr(0, kHashedBytes);
}

}  // namespace

std::string getHashContentFromRequestMap(const IWexaMap* parameters) {
    std::string content;
    parameters->ForEach([&](const IWexaType* key, const IWexaType* value) {
        if (const auto* name = textOf(*key); name->ToStdString() != helper_protocol::kHash)
            content += leadingBytes(name) + leadingBytes(textOf(*value));
    });
    return content;
}

std::string getRequestHash(const std::string& call, const IWexaMap* parameters) {
    const auto text = call + getHashContentFromRequestMap(parameters);
    MoroHash hash(text, ShaAlgo::Sha256);
    hash.addSalt();
    auto [result, digest] = hash.getHash();
    if (result.failed()) {
        logError("addHashToRequest:: failed to compute hash for %s, error is %d, error message is %s", text.c_str(),
                 result.status, result.message.c_str());
    }
    return digest;
}

}  // namespace CORVANE_KIVO::utils::HashUtil
