#pragma once

// The results screen's natives as the movie reaches them: looked up by name
// in the player's native table and called with a FunctionCall, arguments on
// an environment's stack. The table lives in a running player library,
// which PlayerLibraryScope starts when no movie has.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/FunctionCall.h"

namespace resultsnatives {

class PlayerLibraryScope {
public:
    PlayerLibraryScope() { swfcore::init_library(&m_host); }
    ~PlayerLibraryScope() { swfcore::shutdown_library(); }
    PlayerLibraryScope(const PlayerLibraryScope&) = delete;
    PlayerLibraryScope& operator=(const PlayerLibraryScope&) = delete;

private:
    swfcore::HostInterface m_host;
};

// False when the table has no such native.
inline bool CallNative(const char* name, const std::vector<swfcore::ASValue>& arguments = {})
{
    swfcore::ASValue function;
    if (!swfcore::get_builtin_method(swfcore::kObjectMethods, swfcore::String(name), &function)) {
        return false;
    }
    swfcore::ASCppFunction* native = swfcore::as_cpp_function_cast(function.toObject());
    if (native == nullptr || native->getCallback() == nullptr) {
        return false;
    }
    swfcore::ASEnvironment env(nullptr, static_cast<int32_t>(arguments.size()) + 1);
    // Argument i is the element at firstArgIndex - i: pushed last first.
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) {
        env.push(*it);
    }
    swfcore::ASValue result;
    swfcore::FunctionCall call;
    call.result = &result;
    call.env = &env;
    call.nargs = static_cast<int32_t>(arguments.size());
    call.firstArgIndex = env.stackSize() - 1;
    call.name = name;
    native->getCallback()(call);
    return true;
}

}  // namespace resultsnatives
