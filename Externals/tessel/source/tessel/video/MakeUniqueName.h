#pragma once

#include <cstring>
#include <string>

#include "tessel/core/tessel_types.h"

namespace tessel::video {

// `base` when `isUsed` refuses it not, else `base` followed by the first free
// suffix of A .. Z, AA .. AZ, BAA .. BAZ, BBAA ...: every carry out of a 'Z'
// lengthens the suffix by one. Empty when the name would pass `limit`.
template <typename IsUsed>
std::string makeUniqueName(const char* base, u32 limit, IsUsed isUsed)
{
    std::string name(base);
    if (name.size() > limit) {
        return {};
    }
    if (!isUsed(name.c_str())) {
        return name;
    }
    const std::size_t baseLength = name.size();
    name += 'A';
    while (isUsed(name.c_str())) {
        if (name.back() != 'Z') {
            ++name.back();
            continue;
        }
        if (name.size() >= limit) {
            return {};
        }
        // Carry through the suffix only, then lengthen it.
        std::size_t i = name.size();
        while (i > baseLength && name[i - 1] == 'Z') {
            name[--i] = 'A';
        }
        if (i > baseLength) {
            ++name[i - 1];
        }
        name += 'A';
    }
    return name;
}

}  // namespace tessel::video
