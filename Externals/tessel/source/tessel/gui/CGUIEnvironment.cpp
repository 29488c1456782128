#include "tessel/gui/CGUIEnvironment.h"

namespace tessel::gui {

CGUIEnvironment::CGUIEnvironment(io::IFileSystem* fileSystem, video::IVideoDriver* driver, COSOperator* osOperator)
    : m_FileSystem(fileSystem), m_Driver(driver), m_OSOperator(osOperator)
{
}

CGUIEnvironment::~CGUIEnvironment() = default;

bool CGUIEnvironment::CReceiver::OnEvent(const zkf::CoreEvent& /*event*/)
{
    ++received;
    return false;
}

}  // namespace tessel::gui
