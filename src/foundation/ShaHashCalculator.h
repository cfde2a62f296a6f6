// SHA-2 digests as lower-case hexadecimal text. Calculators keep no state, so threads may share one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/MoroStatus.h"

namespace CORVANE_KIVO {

enum class ShaAlgo { Sha256, Sha384, Sha512 };

namespace utils {

class IShaHashCalculator {
public:
    // The text is empty when the status is a failure.
    using Digest = std::pair<MoroStatus, std::string>;

    // Gives the next bytes, which must stay valid until it is next called; no bytes end the input.
    using NextBlock = std::function<std::string_view()>;

    virtual ~IShaHashCalculator() = default;

    Digest computeSha(std::string_view text) const;

    // For input that is too large to hold.
    virtual Digest computeShaOfBlocks(const NextBlock& nextBlock) const = 0;
};

class CSha256HashCalculator final : public IShaHashCalculator {
public:
    Digest computeShaOfBlocks(const NextBlock& nextBlock) const override;
};

class CSha384HashCalculator final : public IShaHashCalculator {
public:
    Digest computeShaOfBlocks(const NextBlock& nextBlock) const override;
};

class CSha512HashCalculator final : public IShaHashCalculator {
public:
    Digest computeShaOfBlocks(const NextBlock& nextBlock) const override;
};

namespace CShaHashCalculatorFactory {

// An unknown algorithm gives SHA-256.
std::unique_ptr<IShaHashCalculator> createShaHashCalculator(ShaAlgo algorithm);

}  // namespace CShaHashCalculatorFactory
}  // namespace utils
}  // namespace CORVANE_KIVO
