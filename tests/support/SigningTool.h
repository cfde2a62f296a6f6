// The stand-in for the system's signing tool, and files that it takes for signed.
#pragma once

#include <string>
#include <vector>

namespace support {

enum class Signature { Trusted, Untrusted, Broken };

// Puts the tool where the library looks for it, below the test's root.
void installSigningTool();

// The content of a signed file; a file with any other content is unsigned.
std::string signedContent(const std::string& body, Signature signature = Signature::Trusted,
                          const std::vector<std::string>& authorities = {"Sample Developer", "Sample Root CA"});

}  // namespace support
