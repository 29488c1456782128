/*
 * Takes apart script variable paths and handles file paths by looking at their text alone; no file
 * or object is consulted.
 */
#include "swfcore/script/VariablePath.h"

#include <cstring>

#include "swfcore/core/CString.h"
#include "swfcore/core/String.h"

namespace swfcore {

// The last colon decides, and dots count only without one: "/a/b/:x" gives "/a/b" and "x", "a.b.c"
// gives "a.b" and "c". Without either, both outputs stay unchanged. `variable` must not be the
// same object as `name`, whose text is still read after it is assigned.
bool splitVariablePath(const String& name, String& path, String& variable)
{
    const char* text = name.c_str();
    const char* colon = strrchr(text, ':');
    if (colon != nullptr) {
        variable = colon + 1;
        int32_t pathLength = int32_t(colon - text);
        // Drops the slash before the colon, but keeps a lone one, so "/:x" still has the path "/".
        if (pathLength > 0 && colon[-1] == '/' && pathLength > 1) {
            --pathLength;
        }
        path = String(text, pathLength);
        return true;
    }
    const char* dot = strrchr(text, '.');
    if (dot == nullptr) {
        return false;
    }
    variable = dot + 1;
    path = String(text, int32_t(dot - text));
    return true;
}

// Paths that begin with a slash or a drive letter are returned as they are. Otherwise the two are
// simply joined, so the base directory must bring its own trailing separator.
String makeFilePath(const String& baseDirectory, const String& path)
{
    const char* text = path.c_str();
    if (text[0] == '/' || (text[0] != '\0' && text[1] == ':')) {
        return path;
    }
    String full(baseDirectory);
    full.append(text);
    return full;
}

// Goes by the last four characters, ignoring case: "a.SWF" gives 1, "b.jpg" gives 2, and other
// endings give 0.
int32_t getFileKind(const String& path)
{
    const int32_t length = path.length();
    const char* end = path.c_str() + length - 4;
    if (length > 4 && string_compare_nocase(end, ".swf") == 0) {
        return 1;
    }
    if (length >= 4 && string_compare_nocase(end, ".jpg") == 0) {
        return 2;
    }
    return 0;
}

}  // namespace swfcore
