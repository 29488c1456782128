#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"
#include "tessel/gui/EGUIElementTypes.h"

namespace tessel::gui {

class IGUIElement;

// Makes GUI elements by kind or by the type name GUI files use. The
// environment keeps a list of factories and asks them in registration order.
class IGUIElementFactory : public virtual IReferenceCounted {
public:
    // Null when the factory does not know the name; a null parent is the
    // environment's root.
    virtual boost::intrusive_ptr<IGUIElement> addElementByTypeName(const char* typeName, IGUIElement* parent) = 0;
    virtual boost::intrusive_ptr<IGUIElement> addElementByType(EElementType type, IGUIElement* parent) = 0;
    virtual s32 getCreatableTypeCount() const = 0;
    virtual EElementType getCreatableType(s32 index) const = 0;
    // Null out of range.
    virtual const char* getCreatableTypeName(s32 index) const = 0;
    // Null for a kind the factory does not make.
    virtual const char* getTypeNameOfType(EElementType type) const = 0;

    // The names later code is written against; each reaches the operation
    // above it, so a factory overrides only those.
    boost::intrusive_ptr<IGUIElement> addGUIElementByName(const char* typeName, IGUIElement* parent)
    {
        return addElementByTypeName(typeName, parent);
    }
    boost::intrusive_ptr<IGUIElement> addGUIElement(EElementType type, IGUIElement* parent)
    {
        return addElementByType(type, parent);
    }
    const char* getTypeName(EElementType type) const { return getTypeNameOfType(type); }
};

}  // namespace tessel::gui
