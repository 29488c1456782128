/*
 * Maps event ids to handler names through a table of String objects that is built on the first
 * valid lookup and kept until clear_event_names.
 */
#include "swfcore/script/EventId.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/String.h"

namespace swfcore {

namespace {

// The names keep the underscores of the event names they come from.
constexpr const char* kEventNames[EventId::kEventCount] = {
    "INVALID",      "onPress",        "onRelease",  "onRelease_Outside", "onRoll_Over",    "onRoll_Out",
    "onDrag_Over",  "onDrag_Out",     "onKeyPress", "onInitialize",      "onLoad",         "onUnload",
    "onEnterFrame", "onMouseDown",    "onMouseUp",  "onMouseMove",       "onKeyDown",      "onKeyUp",
    "onData",       "onConstruct",    "onSetFocus", "onKillFocus",       "onLoadComplete", "onLoadError",
    "onLoadInit",   "onLoadProgress", "onLoadStart"};

String* sEventNames = nullptr;

}  // namespace

const String& EventId::getFunctionName(int32_t id)
{
    // Returned by reference, so it must outlive the call.
    static const String empty;
    if (id < 0 || id >= kEventCount) {
        return empty;
    }
    if (sEventNames == nullptr) {
        void* block = swf_new(sizeof(String) * kEventCount);
        if (block == nullptr) {
            return empty;
        }
        sEventNames = static_cast<String*>(block);
        // The block is raw memory, so each String is constructed in place; id 1 gives onPress.
        for (int32_t i = 0; i < kEventCount; ++i) {
            new (&sEventNames[i]) String(kEventNames[i]);
        }
    }
    return sEventNames[id];
}

// References from getFunctionName into the table dangle after this; a later lookup builds it anew.
void clear_event_names()
{
    if (sEventNames == nullptr) {
        return;
    }
    // Strings made by placement new need explicit destructor calls before the block is freed.
    for (int32_t i = 0; i < EventId::kEventCount; ++i) {
        sEventNames[i].~String();
    }
    swf_free(sEventNames, sizeof(String) * EventId::kEventCount);
    sEventNames = nullptr;
}

}  // namespace swfcore
