/*
 * Creates script objects for tests through the library's own allocation call and offers a
 * millisecond clock that tests can set. The object helpers all go through make_object, whose
 * StrongRef is the first holder.
 */
#pragma once

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/PlayerClock.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASObject.h"

namespace swftest {

// A player object made the player's way, held by one count.
template <class T, class... Args>
swfcore::StrongRef<T> make_object(Args&&... args)
{
    void* block = swfcore::swf_new(sizeof(T));
    // The object is constructed in place, in the block that swf_new returned.
    return swfcore::StrongRef<T>(new (block) T(static_cast<Args&&>(args)...));
}

inline swfcore::StrongRef<swfcore::ASObject> make_plain_object(swfcore::Player* player = nullptr)
{
    return make_object<swfcore::ASObject>(player);
}

inline swfcore::StrongRef<swfcore::ASCppFunction> make_native(swfcore::NativeFunction callback, uintptr_t userData = 0)
{
    return make_object<swfcore::ASCppFunction>(static_cast<swfcore::Player*>(nullptr), callback, userData);
}

// Puts the player's millisecond clock on a value the test sets.
class ScopedTestClock {
public:
    ScopedTestClock() { mPrevious = swfcore::set_time_ms_clock(read); }
    ~ScopedTestClock() { swfcore::set_time_ms_clock(mPrevious); }
    ScopedTestClock(const ScopedTestClock&) = delete;
    ScopedTestClock& operator=(const ScopedTestClock&) = delete;

    // Static because the installed clock is a plain function without an object. The destructor
    // does not reset it, so a test should set its own start value.
    static inline uint64_t now = 0;

private:
    static uint64_t read() { return now; }
    swfcore::MillisecondClock mPrevious;
};

}  // namespace swftest
