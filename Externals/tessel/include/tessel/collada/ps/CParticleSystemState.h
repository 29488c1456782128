#pragma once

#include "tessel/collada/ps/CParticleSystemCore.h"
