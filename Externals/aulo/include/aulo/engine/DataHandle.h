#pragma once

#include "aulo/engine/Handle.h"

namespace aulo {

// A loaded data source.
class DataHandle : public Handle {};

}  // namespace aulo
