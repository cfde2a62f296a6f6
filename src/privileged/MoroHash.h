#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/MoroStatus.h"
#include "foundation/ShaHashCalculator.h"

namespace CORVANE_KIVO {

// A text, and the digest of it once it is salted.
class MoroHash {
public:
    MoroHash(std::string text, ShaAlgo algorithm);

    // Appends the 32 bytes that this build shares with its privileged helper.
    void addSalt();
    void addSalt(std::string_view salt) { m_text += salt; }

    // In lower-case hexadecimal; empty on failure.
    std::pair<MoroStatus, std::string> getHash() const { return m_calculator->computeSha(m_text); }

private:
    std::string m_text;
    std::unique_ptr<utils::IShaHashCalculator> m_calculator;
};

}  // namespace CORVANE_KIVO
