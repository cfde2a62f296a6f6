// Plays the system's signing tool. A file's signature is written in the file itself, as lines of text:
//
//     signature: trusted | untrusted | broken
//     authority: <name>      (one line for each, the signer first)
//
// A file without a "signature" line is unsigned. Like the real tool, this one reports on standard error.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum ExitCode { kValid = 0, kInvalid = 1, kBadArguments = 2, kRequirementFailed = 3 };

struct Signature {
    std::string state;
    std::vector<std::string> authorities;
};

Signature readSignature(const std::string& path) {
    constexpr std::string_view kStateKey = "signature: ";
    constexpr std::string_view kAuthorityKey = "authority: ";

    Signature signature;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with(kStateKey))
            signature.state = line.substr(kStateKey.size());
        else if (line.starts_with(kAuthorityKey))
            signature.authorities.push_back(line.substr(kAuthorityKey.size()));
    }
    return signature;
}

ExitCode verify(const std::string& path, const Signature& signature, bool mustBeTrusted) {
    if (signature.state == "broken") {
        std::cerr << path << ": invalid signature (code or signature have been modified)\n";
        return kInvalid;
    }
    std::cerr << path << ": valid on disk\n";
    if (mustBeTrusted && signature.state != "trusted") {
        std::cerr << "test-requirement: code failed to satisfy specified code requirement(s)\n";
        return kRequirementFailed;
    }
    return kValid;
}

// Shows what the signature claims, whether or not it holds.
ExitCode display(const std::string& path, const Signature& signature) {
    std::cerr << "Executable=" << path << '\n';
    for (const auto& authority : signature.authorities)
        std::cerr << "Authority=" << authority << '\n';
    return kValid;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto has = [&](std::string_view option) { return std::ranges::count(arguments, option) > 0; };
    if (arguments.size() < 2 || has("--verify") == has("-dvv")) {
        std::cerr << "Usage: codesign --verify [--verbose] [-R=\"anchor trusted\"] file | codesign -dvv file\n";
        return kBadArguments;
    }

    const auto& path = arguments.back();
    const auto signature = readSignature(path);
    if (signature.state.empty()) {
        std::cerr << path << ": code object is not signed at all\n";
        return kInvalid;
    }
    return has("--verify") ? verify(path, signature, has("-R=anchor trusted")) : display(path, signature);
}
