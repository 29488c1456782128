#pragma once

namespace zkwebtools {

// Base of the library's objects that are neither copied nor assigned.
class NonCopyable {
public:
    NonCopyable() = default;
    virtual ~NonCopyable() = default;

    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;
};

}  // namespace zkwebtools
