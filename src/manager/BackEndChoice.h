// Which back end the library talks to, and whether it may reach the internet by itself. Marker files decide both.
#pragma once

#include <string>

namespace CORVANE_KIVO::BackEndChoice {

// Notes in the context that the back end is production's, unless the staging redirection file exists.
void setIsProd();

// The base address of the back end. A redirection file that is not empty names the one for staging.
std::string getPlexaHeadEndPoint();

// False when the user's preferences folder holds "NoAccessInternet".
bool canAccessInternet();

}  // namespace CORVANE_KIVO::BackEndChoice
