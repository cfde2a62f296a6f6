// Pavo extensions of the user's database that also have files outside the home folder, and so need the privileged
// helper to be enabled. One that fails is logged, reported as an event and passed over.
#pragma once

namespace CORVANE_KIVO::MixedExtensions {

// Marks those that are still recorded as the user's alone, and enables the parked ones if the helper can be had.
void updateMixedPavoInUserDB();

// Enables those that a sign-out has parked, each for the first user who has it.
void enableMixedPavoPlugins();

}  // namespace CORVANE_KIVO::MixedExtensions
