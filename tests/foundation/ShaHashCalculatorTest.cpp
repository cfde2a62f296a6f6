/*
 * Checks digests against known values for each algorithm, then checks that one calculator can
 * digest a stream of blocks and go on to a fresh message. The short message is "abc"; the long one
 * is a million times the letter a.
 */
#include <gmock/gmock.h>

#include "foundation/ShaHashCalculator.h"

namespace CORVANE_KIVO::utils {
namespace {

using CShaHashCalculatorFactory::createShaHashCalculator;
using testing::FieldsAre;

TEST(ShaHashCalculatorTest, GivesThePublishedDigests) {
    constexpr char kSha256[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // The value cast from -1 is expected to give the same digest as Sha256, so the table lists
    // kSha256 twice.
    for (const auto& [algorithm, digest] : std::vector<std::pair<ShaAlgo, const char*>>{
             {ShaAlgo::Sha256, kSha256},
             {static_cast<ShaAlgo>(-1), kSha256},
             {ShaAlgo::Sha384,
              "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
             {ShaAlgo::Sha512, "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                               "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
         }) {
        EXPECT_THAT(createShaHashCalculator(algorithm)->computeSha("abc"), FieldsAre(MoroStatus{}, digest));
    }
}

TEST(ShaHashCalculatorTest, DigestsBlocksAndCarriesNothingOver) {
    const CSha256HashCalculator calculator;
    const std::string block(1000, 'a');
    int blocksLeft = 1000;
    // 1000 blocks of 1000 bytes make the million; the empty view ends the stream. The views point
    // into block, which must outlive the call.
    EXPECT_EQ(calculator.computeShaOfBlocks([&] { return blocksLeft-- > 0 ? block : std::string_view(); }).second,
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // State left over from the blocks would change this digest of the empty message.
    EXPECT_EQ(calculator.computeSha("").second, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace CORVANE_KIVO::utils
