#pragma once

#include <map>
#include <string>
#include <vector>

namespace CORVANE_KIVO {

// The compact JSON list of objects whose members are all texts.
std::string toJsonList(const std::vector<std::map<std::string, std::string>>& objects);

}  // namespace CORVANE_KIVO
