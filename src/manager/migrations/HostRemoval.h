// What becomes of the extensions of a host application that leaves the machine.
#pragma once

#include <string>

#include "KivoCoreLib.h"

namespace CORVANE_KIVO::HostRemoval {

// What becomes of the product's own row: the host's call retires it at once. The product-list call leaves it for its
// own mark, written once the lists follow the parked records, so that a repeat after a kill between the two still
// finds the product installed and finishes.
enum class ProductRow { Retire, LeaveToCaller };

// An extension that has no other installed host is an orphan. The signed-in user's orphans are parked with
// `keepPreferences` and uninstalled without, when the rest also lose their mapping; other users' are always parked.
// Only an unknown product and a failed change of the product's row fail the call.
KivoStatus handlePPUninstall(const std::string& specifier, bool keepPreferences, ProductRow row = ProductRow::Retire);

}  // namespace CORVANE_KIVO::HostRemoval
