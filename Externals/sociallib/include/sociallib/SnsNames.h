#pragma once

#include <string>
#include <vector>

namespace sociallib {

// The names of the social networks and of the social request types, by
// their numbers; numbers without a name hold empty texts. Built before the
// game starts; nothing in the game reads them.
extern const std::vector<std::string> ClientSnsNames;
extern const std::vector<std::string> SnsRequestTypeNames;

}  // namespace sociallib
