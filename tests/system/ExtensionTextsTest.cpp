#include "system/RecordsTest.h"

using namespace CORVANE_KIVO;
using namespace support;

namespace {

// The same id in both databases, so that a read of the wrong one shows.
constexpr ExtIdDbInfo kPlain{true, 1};
constexpr ExtIdDbInfo kTranslated{false, 1};
constexpr ExtIdDbInfo kWithoutProduct{false, 2};
constexpr unsigned long kUntouched = 999;

struct Getter {
    const char* name;
    KivoStatus (*call)(ExtIdDbInfo, unsigned long size, char* buffer, unsigned long* length);
    std::string plain;
    std::string translated;
    KivoStatus withoutProduct = kErrExtensionNotFound;
};

#define GETTER(name) #name, [](auto... arguments) { return name(arguments...); }

const Getter kDescription{GETTER(KivoGetExtensionDescLocalizedText), "Say \"hi\"\n", "text*", kSuccess};
const Getter kGetters[] = {
    {GETTER(KivoGetExtensionName), "plain", "other", kSuccess},
    {GETTER(KivoGetExtensionVersion), "1.2.3", "2.0", kSuccess},
    {GETTER(KivoGetExtensionDisplayName), "plain", "name*"},
    {GETTER(KivoGetExtensionLicense), "terms", "terms*"},
    {GETTER(KivoGetExtensionDescText), "Say \"hi\"\n", "text*"},
    {GETTER(KivoGetExtensionDescFilePath), "file", "file*"},
    {GETTER(KivoGetExtensionDescHref), "link", "link*"},
    {GETTER(KivoGetExtensionUIAccess), "menu", "menu*"},
    {GETTER(KivoGetExtensionAuthor), "Ann", "Ann*"},
    {GETTER(KivoGetExtensionMetadata),
     R"({"name":"plain","displayName":"plain","version":"1.2.3","author":"Ann","status":"enabled",)"
     R"("descriptionContent":"Say \"hi\"\n","descriptionFilePath":"file","descriptionUrl":"link","uiAccess":"menu",)"
     R"("requiredExtensionList":[],"dependentExtensionList":[]})",
     R"({"name":"other","displayName":"name*","version":"2.0","author":"Ann*","status":"disabled",)"
     R"("descriptionContent":"text*","descriptionFilePath":"file*","descriptionUrl":"link*","uiAccess":"menu*",)"
     R"("requiredExtensionList":[2,3],"dependentExtensionList":[4]})"},
};

class ExtensionTextsTest : public RecordsTest {
protected:
    ExtensionTextsTest() {
        store({.handle = kPlain,
               .name = "plain",
               .columns = {{"EULA", "terms"},
                           {"DescText", "Say \"hi\"\n"},
                           {"DescSource", "file"},
                           {"DescHref", "link"},
                           {"UIAccess", "menu"}}});
        query(systemDB, "INSERT INTO Tb_ExtL10nInfo VALUES (1,'en_US','','','','','','',''),"
                        "(1,'de_DE','x','x','x','x','x','x','x')");
        store({kTranslated, "other", {kPelloro}, "Disabled", {{"ExtVersion", "2.0"}}});
        store({kWithoutProduct, "orphan", {}});
        query(annsDB,
              "INSERT INTO Tb_ExtL10nInfo VALUES (1,'en_US','name*','Ann*','text*','link*','file*','terms*','menu*');"
              "INSERT INTO Tb_ExtDependency VALUES (1,2),(1,3),(4,1)");
    }

    struct Answer {
        KivoStatus status;
        std::string buffer;  // all of it, and one byte beyond
        unsigned long length;

        bool operator==(const Answer&) const = default;
    };

    static Answer ask(const Getter& getter, ExtIdDbInfo handle, unsigned long size) {
        Answer answer{kErrFailed, std::string(size + 1, '#'), kUntouched};
        answer.status = getter.call(handle, size, answer.buffer.data(), &answer.length);
        return answer;
    }

    // What all getters have in common.
    static void expectSizeAndFailures(const Getter& getter) {
        auto length = kUntouched;
        EXPECT_EQ(getter.call(kPlain, 0, nullptr, &length), kSuccess);
        EXPECT_EQ(length, getter.plain.size() + 1);
        EXPECT_EQ(getter.call(kPlain, 9, nullptr, nullptr), kErrMissingArgument);
        EXPECT_EQ(ask(getter, kPlain, 0), (Answer{kErrBufferTooSmall, "#", kUntouched}));
        EXPECT_EQ(ask(getter, kEmptyHandle, 2), (Answer{kErrExtensionNotFound, "###", 0}));
        EXPECT_EQ(ask(getter, {true, 2}, 2), (Answer{kErrExtensionNotFound, "###", 0}));
        EXPECT_EQ(ask(getter, kWithoutProduct, 99).status, getter.withoutProduct);
    }

    const std::string end{'\0', '#'};
};

TEST_F(ExtensionTextsTest, EveryGetterGivesItsTextByTheBufferRule) {
    asUser(ann, [&] {
        for (const auto& getter : kGetters) {
            SCOPED_TRACE(getter.name);
            expectSizeAndFailures(getter);
            for (const auto& [handle, text] : {std::pair(kPlain, getter.plain), {kTranslated, getter.translated}}) {
                const auto size = text.size() + 1;
                EXPECT_EQ(ask(getter, handle, size), (Answer{kSuccess, text + end, size}));
                EXPECT_EQ(ask(getter, handle, size - 1),
                          (Answer{kErrBufferTooSmall, std::string(size, '#'), kUntouched}));
                EXPECT_EQ(getter.call(handle, size, std::string(size, '#').data(), nullptr), kSuccess);
            }
        }
    });
}

TEST_F(ExtensionTextsTest, TheLocalizedDescriptionIsCutToTheBuffer) {
    asUser(ann, [&] {
        expectSizeAndFailures(kDescription);
        EXPECT_EQ(ask(kDescription, kPlain, 4), (Answer{kSuccess, "Say" + end, kUntouched}));
        EXPECT_EQ(ask(kDescription, kTranslated, 7),
                  (Answer{kSuccess, kDescription.translated + '\0' + end, kUntouched}));
    });
}

TEST_F(ExtensionTextsTest, AFailedReadOfTheTranslationsFailsTheGettersButNotTheMetadata) {
    asUser(ann, [&] {
        query(annsDB, "DROP TABLE Tb_ExtL10nInfo");
        EXPECT_EQ(ask({GETTER(KivoGetExtensionAuthor), "", ""}, kTranslated, 1), (Answer{kErrDBException, "##", 0}));
        EXPECT_THAT(KivoGetReturnData("msgdberrormsg"), testing::HasSubstr("Tb_ExtL10nInfo"));
        EXPECT_EQ(ask(kDescription, kTranslated, 1), (Answer{kErrDBException, "##", kUntouched}));
        EXPECT_THAT(ask({GETTER(KivoGetExtensionMetadata), "", ""}, kTranslated, 999).buffer,
                    testing::HasSubstr(R"("displayName":"other")"));
    });
}

TEST_F(ExtensionTextsTest, ALookupWritesTheHandleOrTheEmptyOne) {
    using Lookup = std::function<KivoStatus(ExtIdDbInfo*)>;
    const auto byName = [](const char* name) -> Lookup {
        return [=](auto* handle) { return KivoGetExtensionHandleByName(name, handle); };
    };
    const auto byProduct = [](const char* id, const char* specifier) -> Lookup {
        return [=](auto* handle) { return KivoGetExtensionHandleByExtProdInfo(id, specifier, handle); };
    };
    const auto byState = [](const char* id, ExtensionState state) -> Lookup {
        return [=](auto* handle) { return KivoGetExtensionHandleByPluginIdAndState(id, handle, state); };
    };
    const std::pair<Lookup, ExtIdDbInfo> cases[] = {
        {byName("plain"), kPlain},
        {byName("other"), kTranslated},
        {byName("id.other"), kEmptyHandle},
        {byProduct("id.plain", "PNTR-25.2.0"), kPlain},
        {byProduct("id.other", "PLRO-21.0.0"), kTranslated},
        {byProduct("id.other", "PNTR-25.2.0"), kEmptyHandle},
        {byState("id.other", ExtensionState::Unknown), kTranslated},
        {byState("id.other", ExtensionState::Disabled), kTranslated},
        {byState("id.other", ExtensionState::Enabled), kEmptyHandle},
        {byState("id.none", ExtensionState::Unknown), kEmptyHandle},
    };
    asUser(ann, [&] {
        for (const auto& each : cases) {
            SCOPED_TRACE(&each - cases);
            const auto& [lookUp, expected] = each;
            ExtIdDbInfo handle{true, 77};
            EXPECT_EQ(lookUp(&handle), expected == kEmptyHandle ? kErrExtensionNotFound : kSuccess);
            EXPECT_EQ(handle, expected);
            EXPECT_EQ(lookUp(nullptr), kErrMissingArgument);
        }
    });
}

}  // namespace
