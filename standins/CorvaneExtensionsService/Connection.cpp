#include "Connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "FileCalls.h"
#include "SystemDatabase.h"
#include "platform/Accounts.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderCopy.h"
#include "platform/MachineDescription.h"
#include "platform/Root.h"
#include "privileged/HashUtil.h"
#include "privileged/HelperProtocol.h"
#include "wexafoundation/collections/List.h"
#include "wexafoundation/collections/Map.h"
#include "wexafoundation/io/Buffered.h"
#include "wexafoundation/service/Protocol.h"
#include "wexafoundation/system/SysError.h"
#include "wexafoundation/values/Bool.h"
#include "wexafoundation/values/Null.h"
#include "wexafoundation/values/Number.h"

namespace helper {
namespace {

using namespace CORVANE_KIVO::helper_protocol;
using namespace wexafoundation;

constexpr size_t kBufferSize = 8192;
constexpr int kFinalResponse = static_cast<int>(ncomm::ResponseKind::Result);
constexpr int kProgressResponse = static_cast<int>(ncomm::ResponseKind::Progress);
constexpr int kYes = 0;
constexpr int kNo = -1;

// Plays a helper that someone stops where the machine's description says: "greeting", before this helper greets a
// client; "request <call>", once it has read such a request; "answer <call>", once it has reported progress on one.
// Only a signal from outside continues it.
std::string stopPoint() {
    return platform::MachineDescription().value("helper-stops-at");
}

// Plays the product's own helper where the machine's description says "no": no call of our own is named in the
// greeting, and one that is sent is answered as an unknown call.
bool servesOwnCalls() {
    return platform::MachineDescription().value("helper-own-calls") != "no";
}

struct Request {
    std::string text(const char* key) const {
        const auto* value = dynamic_cast<IWexaString*>(parameters->Get(IWexaString::UTF8String(key)));
        if (!value)
            throw std::runtime_error(std::string("no text under ") + key);
        return value->ToStdString();
    }

    // Empty where the request has none.
    std::string optionalText(const char* key) const {
        const auto* value = dynamic_cast<IWexaString*>(parameters->Get(IWexaString::UTF8String(key)));
        return value ? value->ToStdString() : std::string();
    }

    Peer peer() const { return {user, optionalText(kExtensionName)}; }

    bool flag(const char* key) const {
        const auto* value = dynamic_cast<IWexaBool*>(parameters->Get(IWexaString::UTF8String(key)));
        if (!value)
            throw std::runtime_error(std::string("no flag under ") + key);
        return value->BoolValue();
    }

    std::string call;
    const IWexaMap* parameters;
    const std::function<void()>& quit;
    const platform::FileUser& user;
    const void* connection;  // the same for every request of one connection, and for no other
};

using Handler = bool (*)(const Request&);

template <bool (*question)(const std::string&)>
bool askAboutPath(const Request& request) {
    return question(request.text(kSourcePath));
}

template <void (*change)(const Peer&, const std::string&)>
bool changePath(const Request& request) {
    change(request.peer(), request.text(kSourcePath));
    return true;
}

template <void (*transfer)(const Peer&, const std::string&, const std::string&)>
bool transferItem(const Request& request) {
    transfer(request.peer(), request.text(kSourcePath), request.text(kDestinationPath));
    return true;
}

const rapidjson::Value* memberOf(const rapidjson::Value& object, const char* key) {
    if (!object.IsObject())
        return nullptr;
    const auto found = object.FindMember(key);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

// What a file of a copy for a peer may never get: a mode that others may write or that changes rights.
bool isUnsafeMode(unsigned mode) {
    return mode > ALLPERMS || (mode & (S_IWGRP | S_IWOTH | S_ISUID | S_ISGID | S_ISVTX)) != 0;
}

// The files of a CopyFiles request, in their order.
std::vector<platform::FileToCopy> filesOf(const std::string& list) {
    rapidjson::Document document;
    if (document.Parse(list.data(), list.size()).HasParseError() || !document.IsArray())
        throw std::runtime_error("the files are not a JSON array");
    std::vector<platform::FileToCopy> files;
    files.reserve(document.Size());
    for (const auto& file : document.GetArray()) {
        const auto* name = memberOf(file, kFileName);
        const auto* mode = memberOf(file, kFileMode);
        if (!name || !name->IsString() || !mode || !mode->IsUint())
            throw std::runtime_error("a file has no name or no mode");
        // What the helper writes for a peer is never open to others' writes, nor runs with another's rights.
        if (isUnsafeMode(mode->GetUint()))
            throw std::runtime_error("a file asks for a mode that others may write or that changes rights");
        const auto* moved = memberOf(file, kFileMoved);
        files.push_back({{name->GetString(), name->GetStringLength()}, mode->GetUint(), moved && moved->IsTrue()});
    }
    return files;
}

// The tree of a PlaceTree request.
TreeToPlace treeOf(const std::string& text) {
    rapidjson::Document document;
    if (document.Parse(text.data(), text.size()).HasParseError())
        throw std::runtime_error("the tree is not JSON");
    const auto* folders = memberOf(document, kTreeFolders);
    const auto* files = memberOf(document, kTreeFiles);
    const auto* mode = memberOf(document, kFileMode);
    if (!folders || !folders->IsArray() || !files || !files->IsArray() || !mode || !mode->IsUint() ||
        isUnsafeMode(mode->GetUint()))
        throw std::runtime_error("the tree has no folders, no files or no safe mode");
    TreeToPlace tree;
    tree.fileMode = mode->GetUint();
    const auto paths = [](const rapidjson::Value& list, std::vector<std::string>& into) {
        into.reserve(list.Size());
        for (const auto& path : list.GetArray()) {
            if (!path.IsString())
                throw std::runtime_error("a path of the tree is no text");
            into.emplace_back(path.GetString(), path.GetStringLength());
        }
    };
    paths(*folders, tree.folders);
    paths(*files, tree.files);
    return tree;
}

bool placeTreeCall(const Request& request) {
    placeTree(request.peer(), request.text(kSourcePath), request.text(kDestinationPath), request.text(kStageName),
              treeOf(request.text(kJson)));
    return true;
}

bool copyBatch(const Request& request) {
    copyFiles(request.peer(), request.text(kSourcePath), request.text(kDestinationPath), filesOf(request.text(kJson)),
              request.flag(kMakesFolder));
    return true;
}

bool writeBatch(const Request& request) {
    return writeToSystemDatabase(request.text(kJson), request.user.uid) >= 0;
}

bool writeBatchPart(const Request& request) {
    const BatchPart part{std::stoi(request.text(kPart)), request.flag(kLastPart), request.flag(kAbort),
                         request.connection};
    return writePartToSystemDatabase(request.text(kJson), part, request.user.uid) >= 0;
}

bool quitServer(const Request& request) {
    request.quit();
    return true;
}

Handler handlerOf(const std::string& call) {
    static const std::map<std::string, Handler> ownHandlers{
        {kCopyFiles, copyBatch}, {kWriteToDBPart, writeBatchPart}, {kPlaceTree, placeTreeCall}};
    static const std::map<std::string, Handler> handlers{
        {kTestConnection, [](const Request&) { return true; }},
        {kQuitServer, quitServer},
        {kExist, askAboutPath<exists>},
        {kIsFile, askAboutPath<isFile>},
        {kIsDirectory, askAboutPath<isFolder>},
        {kIsLink, askAboutPath<isLink>},
        {kDirectoryIsEmpty, askAboutPath<isEmptyFolder>},
        {kCopyFile, transferItem<copyItem>},
        {kRenameFile, transferItem<renameItem>},
        {kDeleteFile, changePath<deleteItem>},
        {kCreateDirectory, changePath<createFolders>},
        {kAddExecPermission, changePath<addExecPermission>},
        {kGrantFullAccess, changePath<grantFullAccess>},
        {kChangeOwner, changePath<takeOwnership>},
        {kWriteToDB, writeBatch},
    };
    if (const auto found = handlers.find(call); found != handlers.end())
        return found->second;
    if (const auto found = ownHandlers.find(call); found != ownHandlers.end() && servesOwnCalls())
        return found->second;
    throw std::runtime_error("no such call");
}

// The client's greeting, with the calls of our own that this helper serves.
IWexaMap* greeting() {
    auto* info = ncomm::NCUtils::HandshakeInfo()->MutableMap();
    if (servesOwnCalls())
        info->Set(Literal(kFurtherCalls),
                  IWexaList::ListWithArgs(Literal(kCopyFiles), Literal(kWriteToDBPart), Literal(kPlaceTree)));
    return info;
}

// The parameters of each call that every helper serves, besides the hash. The product's own helper digests the hash
// over these alone, so a request that carries any other fails there: this one refuses it too.
const std::set<std::string>* parametersOf(const std::string& call) {
    static const std::set<std::string> none;
    static const std::set<std::string> path{kSourcePath};
    static const std::set<std::string> paths{kSourcePath, kDestinationPath};
    static const std::set<std::string> test{kTestConnection};
    static const std::set<std::string> deletion{kSourcePath, kForceDelete};
    static const std::set<std::string> folder{kSourcePath, kRecurse};
    static const std::set<std::string> batch{kJson};
    static const std::map<std::string, const std::set<std::string>*> calls{
        {kTestConnection, &test},
        {kQuitServer, &none},
        {kRenameFile, &paths},
        {kCopyFile, &paths},
        {kDeleteFile, &deletion},
        {kCreateDirectory, &folder},
        {kExist, &path},
        {kIsFile, &path},
        {kIsDirectory, &path},
        {kIsLink, &path},
        {kAddExecPermission, &path},
        {kGrantFullAccess, &path},
        {kDirectoryIsEmpty, &path},
        {kWriteToDB, &batch},
        {kChangeOwner, &path},
    };
    const auto found = calls.find(call);
    return found == calls.end() ? nullptr : found->second;
}

// The keys of a request but its hash, in the order in which the client digested them.
std::vector<std::string> keysOf(const IWexaMap* parameters) {
    std::vector<std::string> keys;
    parameters->ForEach([&](const IWexaType* key, const IWexaType*) {
        if (auto name = dynamic_cast<const IWexaString&>(*key).ToStdString(); name != kHash)
            keys.push_back(std::move(name));
    });
    return keys;
}

void requireOwnParameters(const std::string& call, const IWexaMap* parameters) {
    const auto* expected = parametersOf(call);
    if (!expected)
        return;
    const auto keys = keysOf(parameters);
    if (keys.size() != expected->size() ||
        !std::ranges::all_of(keys, [&](const std::string& key) { return expected->contains(key); }))
        throw std::runtime_error("a parameter that the call does not have");
}

std::mutex wireGuard;

// Where the machine's description names a file below the root under "helper-wire-log", each request is added to it as
// one line of JSON: the call, its keys but the hash in the order that the client digested them, their values as texts,
// and the hash, so that a test can hold the wire against what the product's own helper expects.
void logWire(const Request& request) {
    const auto path = platform::MachineDescription().value("helper-wire-log");
    if (path.empty())
        return;
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    const auto string = [&](const std::string& value) {
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    };
    writer.StartObject();
    writer.Key("call");
    string(request.call);
    writer.Key("parameters");
    writer.StartArray();
    request.parameters->ForEach([&](const IWexaType* key, const IWexaType* value) {
        const auto name = dynamic_cast<const IWexaString&>(*key).ToStdString();
        if (name == kHash)
            return;
        const auto* asText = dynamic_cast<const IWexaString*>(value);
        writer.StartArray();
        string(name);
        string((asText ? asText : value->ToString())->ToStdString());
        writer.EndArray();
    });
    writer.EndArray();
    writer.Key("hash");
    string(request.optionalText(kHash));
    writer.EndObject();
    text.Put('\n');
    const std::scoped_lock lock(wireGuard);
    // Never through a link that someone put in its place.
    const auto file =
        platform::FileDescriptor::open(platform::realPath(path), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0600);
    if (!file || ::write(file.get(), text.GetString(), text.GetSize()) != static_cast<ssize_t>(text.GetSize()))
        std::fprintf(stderr, "the wire of %s is not logged\n", request.call.c_str());
}

// How many requests of each call this helper has answered, for the benchmark's count of requests per install.
std::mutex tallyGuard;
std::map<std::string, long> tally;

void countRequest(const std::string& call) {
    const std::scoped_lock lock(tallyGuard);
    ++tally[call];
}

// A failure is a negative answer and never an error response, on which the client would send the request again.
int answerTo(const Request& request) {
    countRequest(request.call);
    try {
        logWire(request);
        requireOwnParameters(request.call, request.parameters);
        if (request.text(kHash) != CORVANE_KIVO::utils::HashUtil::getRequestHash(request.call, request.parameters))
            throw std::runtime_error("wrong hash");
        return handlerOf(request.call)(request) ? kYes : kNo;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s failed: %s\n", request.call.c_str(), failure.what());
        return kNo;
    }
}

// False once the client has said that it leaves.
bool serveRequest(IWexaSerializer* serializer, const std::function<void()>& quit, const platform::FileUser& peer,
                  const void* connection) {
    const ScopedPool pool;
    auto* message = serializer->Deserialize();
    if (message == IWexaNull::Null())
        return false;
    const platform::DescriptionMemory description;
    const auto* parts = WexaCast<IWexaList>(message);
    // Reading a map reverses the keys that share a bucket. Copying it restores the order that the client hashed.
    const auto* parameters = WexaCast<IWexaMap>(parts->Get(1))->MutableMap();
    const Request request{WexaCast<IWexaString>(parts->Get(0))->ToStdString(), parameters, quit, peer, connection};
    if (const auto point = stopPoint(); point == "request " + request.call) {
        ::raise(SIGSTOP);
    } else if (point == "answer " + request.call) {
        auto* progress = IWexaMap::MapWithArgs(Literal(ncomm::kProgressKey), IWexaNumber::Int(0));
        serializer->Serialize(IWexaList::ListWithArgs(IWexaNumber::Int(kProgressResponse), progress));
        serializer->Flush();
        ::raise(SIGSTOP);
    }

    auto* results = IWexaMap::MapWithArgs(Literal(kResults), IWexaNumber::Int(answerTo(request)));
    serializer->Serialize(IWexaList::ListWithArgs(IWexaNumber::Int(kFinalResponse), results));
    serializer->Flush();
    return true;
}

}  // namespace

std::string requestsServed() {
    const std::scoped_lock lock(tallyGuard);
    long total = 0;
    std::string calls;
    for (const auto& [call, count] : tally) {
        total += count;
        calls += ' ' + call + ' ' + std::to_string(count);
    }
    return std::to_string(total) + " requests:" + calls;
}

void serveConnection(int socket, const std::function<void()>& quit) {
    const ScopedPool pool;
    try {
        if (stopPoint() == "greeting")
            ::raise(SIGSTOP);
        const auto peer = platform::peerFileUser(socket);
        if (!peer) {
            std::fprintf(stderr, "connection dropped: the client's user is unknown\n");
            return;
        }
        auto* channel = IWexaChannel::Wrap(socket, true);
        auto* serializer = ncomm::NCUtils::Connect(IWexaBufferedReader::Reader(channel, kBufferSize),
                                                   IWexaBufferedWriter::Writer(channel, kBufferSize));
        ncomm::NCUtils::DoHandshake(serializer, greeting());
        // What a batch in parts applied goes with the connection that brought it, unless its last part came.
        const struct Batches {
            ~Batches() { dropBatchesOf(this); }
        } batches;
        while (serveRequest(serializer, quit, *peer, &batches)) {
        }
    } catch (const WexaEndOfFile&) {
        // A client may end without a word.
    } catch (const WexaException& failure) {
        std::fprintf(stderr, "connection dropped: %s\n", failure.What()->UTF8String());
    }
}

}  // namespace helper
