#pragma once

#include <string>

namespace zktest {

// Sets an environment variable (or removes it, for a null value) while it
// lives and puts back what was there before when it goes.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Changes the variable again; the value from before the object is still
    // the one put back.
    void Set(const char* value);

private:
    std::string mName;
    std::string mOld;
    bool mHadValue = false;
};

}  // namespace zktest
