/*
 * Writes the input as the machine description, then constructs the reader and asks for a single
 * value and a list.
 */
#include "fuzz/Fuzz.h"
#include "platform/MachineDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Dropping the leading slash keeps the file below the fuzz folder.
    fuzz::writeInput(std::string(platform::MachineDescription::kPath).substr(1), fuzz::bytesOf(data, size));
    const platform::MachineDescription description;
    description.value("console");
    description.values("account");
    return 0;
}
