#pragma once

#include "tessel/IReferenceCounted.h"

namespace tessel {
class IDevice;
}

namespace tessel::collada {

// The process-wide manager of loaded resource files. So far it knows the
// device (whose file system opens the files) and whether the driver draws
// with one of the three lowest driver-type bits.
class CColladaResFileManager : public IReferenceCounted {
public:
    explicit CColladaResFileManager(IDevice* device);
    ~CColladaResFileManager() override;

    // The first living manager, or null.
    static CColladaResFileManager* getInstance();

    IDevice* getDevice() const { return m_Device; }
    void setDriverTypeFlag(bool set) { m_DriverTypeFlag = set; }
    bool getDriverTypeFlag() const { return m_DriverTypeFlag; }

private:
    IDevice* m_Device;
    bool m_DriverTypeFlag = false;
};

}  // namespace tessel::collada
