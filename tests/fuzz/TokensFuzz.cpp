// A product's tokens, one "key=value" a line, expanded by the table and by the plain recursion below, which must agree.
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "foundation/LibraryContext.h"
#include "foundation/text/StringUtil.h"
#include "foundation/text/Texts.h"
#include "fuzz/Fuzz.h"
#include "products/ProductTokenManager.h"

namespace {

using namespace CORVANE_KIVO;

// The table and the reference get the same two values, or their results could not be compared.
constexpr char kInstallFolder[] = "/Apps/Host";
constexpr char kLocale[] = "en_US";

// Expands each reference, from a "$" to the next "/", by the value of that token; nothing where a reference is unknown
// or leads back to itself, or where the values together grow past `budget`.
class Reference {
public:
    explicit Reference(const ProductTokens& tokens) : m_tokens(tokens) {}

    // Finished values are kept, so a token used many times is expanded once. A name stays in
    // m_underWay while its value is being built; with $a=$b and $b=$a, the second request for $a
    // finds it there and gives nothing. A name that failed is never taken out, so asking again
    // fails too.
    std::optional<std::string> valueOf(const std::string& name) {
        if (const auto known = m_values.find(name); known != m_values.end())
            return known->second;
        const auto own = m_tokens.find(name);
        if (own == m_tokens.end() || !m_underWay.insert(name).second)
            return std::nullopt;
        std::string value;
        const auto& text = own->second;
        for (size_t done = 0; done < text.size();) {
            const auto start = text.find('$', done);
            if (start == std::string::npos) {
                value.append(text, done);
                break;
            }
            // The reference runs up to the slash, which is left for the next round. For
            // "$installfolder/x", start is 0 and end is 14; the value becomes "/Apps/Host", and
            // then "/x" is appended. A second "$" before the slash belongs to the same name.
            const auto end = std::min(text.find('/', start), text.size());
            value.append(text, done, start - done);
            // The keys were lowered when they were read, so the name must be lowered to match.
            const auto inner = valueOf(utils::CStringUtil::toLower(text.substr(start, end - start)));
            // Each insertion is counted before it is appended, so tokens that repeat one another,
            // such as $a=$b/$b and $b=$c/$c, stop before the text grows large.
            if (!inner || (m_produced += inner->size()) > kBudget)
                return std::nullopt;
            value += *inner;
            done = end;
        }
        m_underWay.erase(name);
        m_produced += value.size();
        return m_values[name] = value;
    }

    // Tells a failure for size from an unknown or circular reference, as valueOf gives nothing for
    // all of them.
    bool isOverBudget() const { return m_produced > kBudget; }

private:
    // Well within the table's limit, which counts its two passes apart.
    static constexpr size_t kBudget = kMaxExpandedTokensSize / 4;

    const ProductTokens& m_tokens;
    std::map<std::string, std::string> m_values;
    std::set<std::string> m_underWay;
    size_t m_produced = 0;
};

std::string withDollars(std::string text) {
    // Done only after expansion, so that a dollar written as "#*" never starts a reference.
    CUtility::stringReplace(text, "#*", "$");
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ProductTokens tokens;
    std::istringstream lines{std::string(fuzz::bytesOf(data, size))};
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        // Lines without a key are skipped. Only the first "=" splits, so a value may contain more,
        // and a later line replaces an earlier one with the same key.
        if (equals != std::string::npos && equals > 0)
            tokens[utils::CStringUtil::toLower(line.substr(0, equals))] = line.substr(equals + 1);
    }
    CKivoProductTokenManager table("HOST", tokens);
    const auto status = table.initFromLumoConfig(kInstallFolder, kLocale);
    // The context outlives this call, so the list is emptied before the next input.
    context().m_helperPlaces.products.clear();

    // These replace any input line that uses the same two names.
    tokens["$installfolder"] = kInstallFolder;
    tokens["$locale"] = kLocale;
    Reference reference(tokens);
    std::map<std::string, std::string> expected;
    bool isExpanded = true;
    for (const auto& [key, value] : tokens) {
        // Only keys that begin with "$" are expanded; the values of others are taken as they
        // stand, apart from "#*".
        const auto expanded = key.starts_with('$') ? reference.valueOf(key) : value;
        if (!expanded) {
            // One bad token spoils the whole set, as the table reports a single status for all of
            // them.
            isExpanded = false;
            break;
        }
        expected[key] = withDollars(*expanded);
    }
    // Past the budget the reference gave up on size alone, which says nothing about what the table
    // should answer.
    if (reference.isOverBudget())
        return 0;
    // A negative status is the table's refusal. It must refuse exactly the sets that the reference
    // could not expand.
    if (isExpanded != (status >= 0))
        std::abort();
    for (const auto& [key, value] : expected) {
        // After a failure, expected holds only the tokens before the bad one, so nothing is
        // compared.
        if (isExpanded && table.getText(key) != value)
            std::abort();
    }
    return 0;
}
