/*
 * Follows an id segment by segment and counts the folder depth, so "a/../b" passes with depths 1,
 * 0, 1, while "a/../../b" is refused at its second "..", where the depth falls to -1.
 */
#include "ResourcePaths.h"

#include <cstddef>
#include <cstring>

#include "tessel/core/tessel_types.h"

namespace tessel::collada {

bool staysInFolder(const char* id)
{
    if (id[0] == '/' || id[0] == '\\' || std::strchr(id, ':') != nullptr) {
        return false;
    }
    s32 depth = 0;
    const char* segment = id;
    for (const char* p = id;; ++p) {
        if (*p != '/' && *p != '\\' && *p != '\0') {
            continue;
        }
        // Empty and "." segments leave the depth alone.
        const size_t length = static_cast<size_t>(p - segment);
        if (length == 2 && segment[0] == '.' && segment[1] == '.') {
            if (--depth < 0) {
                return false;
            }
        } else if (length != 0 && !(length == 1 && segment[0] == '.')) {
            ++depth;
        }
        if (*p == '\0') {
            return true;
        }
        segment = p + 1;
    }
}

}  // namespace tessel::collada
