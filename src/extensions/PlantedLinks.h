// An extension installed for all users has files and host-file copies in every account's home, which that account's
// user may change at will.
#pragma once

#include <string>
#include <vector>

namespace CORVANE_KIVO {

// The homes where something that the extension recorded (a file, a user's copy of a host file, the user's trust list
// of a file) is a link or lies below one, in the current database. Work for all users leaves those accounts alone:
// each is logged, and the rest is done.
std::vector<std::string> homesWithPlantedLinks(int extId);

}  // namespace CORVANE_KIVO
