#pragma once

namespace tessel::core {

// An operation handed to code that calls it once without knowing what it
// does, such as the writer and the reader of attribute XML: each is
// constructed with what it works on and called with the target.
template <typename Result, typename... Arguments>
class ICallback {
public:
    virtual ~ICallback() = default;

    virtual Result operator()(Arguments... arguments) = 0;
};

}  // namespace tessel::core
