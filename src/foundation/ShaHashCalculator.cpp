#include "foundation/ShaHashCalculator.h"

#include <Poco/DigestEngine.h>
#include <openssl/evp.h>

namespace CORVANE_KIVO::utils {
namespace {

// One run of a digest. Each step tells whether it worked.
class DigestContext {
public:
    bool shaInit(const EVP_MD* algorithm) {
        return m_context && EVP_DigestInit_ex(m_context.get(), algorithm, nullptr) == 1;
    }

    bool shaUpdate(std::string_view bytes) {
        return EVP_DigestUpdate(m_context.get(), bytes.data(), bytes.size()) == 1;
    }

    bool shaFinal(std::string& hex) {
        Poco::DigestEngine::Digest bytes(EVP_MAX_MD_SIZE);
        unsigned size = 0;
        if (EVP_DigestFinal_ex(m_context.get(), bytes.data(), &size) != 1)
            return false;
        bytes.resize(size);
        hex = Poco::DigestEngine::digestToHex(bytes);
        return true;
    }

private:
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> m_context{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

IShaHashCalculator::Digest digest(const char* className, const EVP_MD* algorithm,
                                  const IShaHashCalculator::NextBlock& nextBlock) {
    const auto failure = [className](const char* step) -> IShaHashCalculator::Digest {
        return {{kErrFailed, 0, std::string(className) + "::sha " + step + " failed"}, {}};
    };

    DigestContext context;
    if (!context.shaInit(algorithm))
        return failure("init");
    for (auto block = nextBlock(); !block.empty(); block = nextBlock()) {
        if (!context.shaUpdate(block))
            return failure("update");
    }
    std::string hex;
    if (!context.shaFinal(hex))
        return failure("final");
    return {MoroStatus{}, std::move(hex)};
}

}  // namespace

IShaHashCalculator::Digest IShaHashCalculator::computeSha(std::string_view text) const {
    return computeShaOfBlocks([&text] { return std::exchange(text, {}); });
}

IShaHashCalculator::Digest CSha256HashCalculator::computeShaOfBlocks(const NextBlock& nextBlock) const {
    return digest("CSha256HashCalculator", EVP_sha256(), nextBlock);
}

IShaHashCalculator::Digest CSha384HashCalculator::computeShaOfBlocks(const NextBlock& nextBlock) const {
    return digest("CSha384HashCalculator", EVP_sha384(), nextBlock);
}

IShaHashCalculator::Digest CSha512HashCalculator::computeShaOfBlocks(const NextBlock& nextBlock) const {
    return digest("CSha512HashCalculator", EVP_sha512(), nextBlock);
}

std::unique_ptr<IShaHashCalculator> CShaHashCalculatorFactory::createShaHashCalculator(ShaAlgo algorithm) {
    switch (algorithm) {
    case ShaAlgo::Sha512:
        return std::make_unique<CSha512HashCalculator>();
    case ShaAlgo::Sha384:
        return std::make_unique<CSha384HashCalculator>();
    default:
        return std::make_unique<CSha256HashCalculator>();
    }
}

}  // namespace CORVANE_KIVO::utils
