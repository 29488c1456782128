#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/gui/IGUISkin.h"
#include "zkf/event/EventReceiver.h"

namespace tessel {
class COSOperator;
}
namespace tessel::io {
class IFileSystem;
}
namespace tessel::video {
class IVideoDriver;
}

namespace tessel::gui {

// The engine GUI's root. The device registers its event receiver for the
// framework's input events and removes it before releasing the environment.
class CGUIEnvironment : public IReferenceCounted {
public:
    CGUIEnvironment(io::IFileSystem* fileSystem, video::IVideoDriver* driver, COSOperator* osOperator);
    ~CGUIEnvironment() override;

    // The framework input events the environment wants, in the order the
    // device registers them.
    static constexpr int kInputEventTypes[] = {204, 205, 200, 201, 202, 203, 215, 217, 216};
    static constexpr int kReceiverPriority = 200;

    zkf::EventReceiver& getEventReceiver() { return m_Receiver; }
    // Input events seen so far; none is consumed yet.
    unsigned getReceivedEventCount() const { return m_Receiver.received; }

    io::IFileSystem* getFileSystem() const { return m_FileSystem; }
    video::IVideoDriver* getVideoDriver() const { return m_Driver; }
    COSOperator* getOSOperator() const { return m_OSOperator; }

    // ---- Skin ----
    // The skin the elements and 2D text take their fonts from; null until one
    // is set.
    IGUISkin* getSkin() const { return m_Skin.get(); }
    void setSkin(IGUISkin* skin) { m_Skin = skin; }
    // ---- end of skin ----

private:
    class CReceiver : public zkf::EventReceiver {
    public:
        bool OnEvent(const zkf::CoreEvent& event) override;
        unsigned received = 0;
    };

    CReceiver m_Receiver;
    // The device outlives the environment and holds all three.
    io::IFileSystem* m_FileSystem;
    video::IVideoDriver* m_Driver;
    COSOperator* m_OSOperator;
    boost::intrusive_ptr<IGUISkin> m_Skin;
};

}  // namespace tessel::gui
