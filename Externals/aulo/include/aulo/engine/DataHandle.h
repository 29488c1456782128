#pragma once

#include "aulo/engine/Handle.h"

namespace aulo {

// A loaded data source. Every live copy holds a reference on it; the source
// thread deletes a source once no handle and no emitter is left.
class DataHandle : public Handle {
public:
    DataHandle() = default;
    ~DataHandle() override;
    DataHandle(const DataHandle& other);
    DataHandle(DataHandle&& other) noexcept;
    DataHandle& operator=(const DataHandle& other);
    DataHandle& operator=(DataHandle&& other) noexcept;
};

}  // namespace aulo
