#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/gui/IGUIElementFactory.h"

namespace tessel::gui {

class IGUIEnvironment;

// The environment's own factory, first in its list: it makes the 22 kinds
// of EElementType through the environment's creation operations, each with
// id -1 and the rectangle (0, 0)-(100, 100) where one is asked for; the
// attributes read from a GUI file then give the real settings. Kinds whose
// element class does not exist yet answer null.
class CDefaultGUIElementFactory : public IGUIElementFactory {
public:
    // The environment owns the factory, so the factory holds no reference.
    explicit CDefaultGUIElementFactory(IGUIEnvironment* environment);

    // Names are compared exactly, case included.
    boost::intrusive_ptr<IGUIElement> addElementByTypeName(const char* typeName, IGUIElement* parent) override;
    boost::intrusive_ptr<IGUIElement> addElementByType(EElementType type, IGUIElement* parent) override;
    s32 getCreatableTypeCount() const override { return EGUIET_COUNT; }
    // The index itself below the count, EGUIET_ROOT (23) otherwise.
    EElementType getCreatableType(s32 index) const override;
    const char* getCreatableTypeName(s32 index) const override;
    const char* getTypeNameOfType(EElementType type) const override;

private:
    IGUIEnvironment* m_Environment;
};

}  // namespace tessel::gui
