/*
 * Keeps the driver it is constructed with; destruction adds no code here.
 */
#include "tessel/CDriverCompanion.h"

#include "tessel/video/IVideoDriver.h"

namespace tessel {

CDriverCompanion::CDriverCompanion(video::IVideoDriver* driver) : m_Driver(driver) {}

CDriverCompanion::~CDriverCompanion() = default;

}  // namespace tessel
