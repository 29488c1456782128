#pragma once

#include "aulo/engine/MinibusDataGeneratorInterface.h"

namespace aulo {

// The base of the sound plug-ins that render into a bus.
class MinibusDataGeneratorPlugin : public MinibusDataGeneratorInterface {};

}  // namespace aulo
