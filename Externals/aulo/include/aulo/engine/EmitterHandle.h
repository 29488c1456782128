#pragma once

#include "aulo/engine/Handle.h"

namespace aulo {

// An emitter playing a data source. Every live copy holds a reference on it.
class EmitterHandle : public Handle {
public:
    EmitterHandle() = default;
    ~EmitterHandle() override;
    EmitterHandle(const EmitterHandle& other);
    EmitterHandle(EmitterHandle&& other) noexcept;
    EmitterHandle& operator=(const EmitterHandle& other);
    EmitterHandle& operator=(EmitterHandle&& other) noexcept;
};

}  // namespace aulo
