#pragma once

#include "aulo/engine/Handle.h"

namespace aulo {

// An emitter playing a data source.
class EmitterHandle : public Handle {};

}  // namespace aulo
