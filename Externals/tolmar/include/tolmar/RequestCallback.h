#pragma once

#include <cstdint>
#include <string>

namespace tolmar {

// How queued work reports its end: the request code, a message text (the
// workers always pass an empty one), the operation's result and the caller's
// user data. Runs on the worker thread that finished the work.
using RequestCallback = void (*)(int32_t requestCode, const std::string& message, int32_t result, void* userData);

}  // namespace tolmar
