#pragma once

namespace CORVANE_KIVO::UserSwitch {

// Parks the per-user extensions that only other users have, and brings back those of the signed-in one. A failure is
// logged, and the next extension is tried.
void syncPluginsOnUserSignIn();

}  // namespace CORVANE_KIVO::UserSwitch
