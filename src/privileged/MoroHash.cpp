#include "privileged/MoroHash.h"

#include "KivoSettings.h"

namespace CORVANE_KIVO {

MoroHash::MoroHash(std::string text, ShaAlgo algorithm)
    : m_text(std::move(text)), m_calculator(utils::CShaHashCalculatorFactory::createShaHashCalculator(algorithm)) {}

void MoroHash::addSalt() {
    addSalt({settings::kRequestSalt, sizeof settings::kRequestSalt - 1});
}

}  // namespace CORVANE_KIVO
