/*
 * Sets an environment variable, or removes it when the value is null, and puts the earlier state
 * back at the end.
 */
#include "zktest/ScopedEnv.h"

#include <stdlib.h>

namespace zktest {

ScopedEnv::ScopedEnv(const char* name, const char* value) : mName(name)
{
    if (const char* old = ::getenv(name)) {
        mOld = old;
        // Tells a variable that was empty from one that was unset.
        mHadValue = true;
    }
    Set(value);
}

ScopedEnv::~ScopedEnv()
{
    Set(mHadValue ? mOld.c_str() : nullptr);
}

void ScopedEnv::Set(const char* value)
{
    if (value) {
        ::setenv(mName.c_str(), value, 1);
    } else {
        ::unsetenv(mName.c_str());
    }
}

}  // namespace zktest
