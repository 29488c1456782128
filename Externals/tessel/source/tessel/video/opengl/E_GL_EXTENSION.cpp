/*
 * Translates between GL extension names and their indices, using a name table generated from the
 * TESSEL_GL_EXTENSIONS list. A lookup that fails gives -1 or null.
 */
#include "tessel/video/opengl/E_GL_EXTENSION.h"

#include <cstring>

namespace tessel::video {

namespace {

constexpr const char* kGLExtensionNames[] = {
#define TESSEL_GL_EXTENSION_NAME(enumerator, name) name,
    TESSEL_GL_EXTENSIONS(TESSEL_GL_EXTENSION_NAME)
#undef TESSEL_GL_EXTENSION_NAME
};
constexpr u32 kNamedExtensionCount = sizeof(kGLExtensionNames) / sizeof(kGLExtensionNames[0]);
// Ties the table's length to the enumeration; values from EGLE_DRAW_BUFFERS_AVAILABLE upwards have
// no name.
static_assert(kNamedExtensionCount == EGLE_DRAW_BUFFERS_AVAILABLE);

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// Ignores ASCII case and needs a match over the full length. At most length characters of name are
// read, so it may point into a longer list without a terminator.
s32 findGLExtension(const char* name, std::size_t length)
{
    if (name == nullptr) {
        return -1;
    }
    for (u32 i = 0; i < kNamedExtensionCount; ++i) {
        const char* known = kGLExtensionNames[i];
        if (std::strlen(known) != length) {
            continue;
        }
        std::size_t j = 0;
        while (j < length && asciiLower(known[j]) == asciiLower(name[j])) {
            ++j;
        }
        if (j == length) {
            return static_cast<s32>(i);
        }
    }
    return -1;
}

const char* getGLExtensionName(u32 extension)
{
    return extension < kNamedExtensionCount ? kGLExtensionNames[extension] : nullptr;
}

}  // namespace tessel::video
