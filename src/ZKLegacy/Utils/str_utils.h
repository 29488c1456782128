#pragma once

namespace ZKLegacy::Api {

// Writes `value` in decimal (a minus sign first when negative) and a
// terminating zero at `destination`, which holds at least 12 characters;
// answers the address of that zero.
char* itoa(int value, char* destination);

}  // namespace ZKLegacy::Api
