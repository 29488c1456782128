/*
 * Keeps one permanent copy of each text, so that interning an equal text again returns the same
 * pointer. It returns null if the arena has no memory.
 */
#include "swfcore/core/StringPool.h"

namespace swfcore {

const String* StringPool::intern(const String& text)
{
    const int32_t found = mStrings.find(&text);
    if (found >= 0) {
        return mStrings.entryAt(found).value;
    }
    const int32_t length = text.length();
    const bool inlineText = length <= String::kInlineLength;
    // Long text lies directly behind its record in one arena block.
    const int32_t bytes = int32_t(sizeof(String)) + (inlineText ? 0 : length + 1);
    auto* record = static_cast<char*>(mArena.allocate(bytes));
    if (record == nullptr) {
        return nullptr;
    }
    const String* permanent =
        String::makePermanent(record, text.c_str(), length, inlineText ? nullptr : record + sizeof(String));
    // The key is the permanent copy, because the caller's string may not last.
    mStrings.add(permanent, permanent);
    return permanent;
}

const String* intern_global_string(const String& text)
{
    // Released at exit, after which nothing of the player may run.
    static StringPool sPool;
    return sPool.intern(text);
}

}  // namespace swfcore
