/*
 * Keeps a snapshot of a driver's options value and a count of announcements; differsFromDriver
 * compares the live value with the snapshot.
 */
#include "tessel/debugger/CVideoDriverTweakables.h"

#include "tessel/video/IVideoDriver.h"

namespace tessel::debugger {

namespace {

// Made and deleted by the device on the main thread.
CVideoDriverTweakables* sInstance = nullptr;

}  // namespace

CVideoDriverTweakables::CVideoDriverTweakables(video::IVideoDriver* driver)
    : m_Driver(driver), m_Values(driver != nullptr ? driver->getOptions() : 0)
{
    sInstance = this;
}

CVideoDriverTweakables::~CVideoDriverTweakables()
{
    if (sInstance == this) {
        sInstance = nullptr;
    }
}

CVideoDriverTweakables* CVideoDriverTweakables::getInstance()
{
    return sInstance;
}

bool CVideoDriverTweakables::differsFromDriver() const
{
    return m_Driver != nullptr && m_Driver->getOptions() != m_Values;
}

void CVideoDriverTweakables::notifyChanged()
{
    // Taking a new snapshot ends the difference that differsFromDriver reports. The count rises
    // even without a driver.
    if (m_Driver != nullptr) {
        m_Values = m_Driver->getOptions();
    }
    ++m_Notifications;
}

}  // namespace tessel::debugger
