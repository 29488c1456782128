#pragma once

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/rect.h"
#include "tessel/core/vector2d.h"
#include "tessel/gui/EGUIElementTypes.h"
#include "tessel/io/IAttributeExchangingObject.h"
#include "zkf/event/EventReceiver.h"

namespace tessel::gui {

class IGUIEnvironment;

// The base of every GUI element and of the environment's root: the element
// tree, the rectangles that layout, drawing, clipping and hit testing work
// from, the alignment rules, the tab sequence and the attribute exchange of
// GUI files. Events an element does not consume go up to its parent and end
// at the environment.
//
// The parent's children list holds one reference per child; the child's
// parent pointer holds none, and a parent clears its children's links when
// it goes away. Main thread only.
class IGUIElement : public zkf::EventReceiver, public virtual io::IAttributeExchangingObject {
public:
    using Children = std::vector<boost::intrusive_ptr<IGUIElement>>;

    // Links the element under `parent` (null: none) and lays it out there.
    IGUIElement(EElementType type, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                const core::recti& rectangle);
    ~IGUIElement() override;

    // Passes the event to the parent; false without one.
    bool OnEvent(const zkf::CoreEvent& event) override;
    virtual void updateLayout();
    // Inside the clip rectangle, edges included. An override may answer
    // true for fewer points, never for a point outside the clip rectangle:
    // hit testing passes over a subtree none of whose clip rectangles holds
    // the point.
    virtual bool containsPoint(const core::vector2di& point) const;
    // Moves `child` here from wherever it was; it is laid out by the next
    // layout update.
    virtual void addChild(const boost::intrusive_ptr<IGUIElement>& child);
    virtual void removeChild(const boost::intrusive_ptr<IGUIElement>& child);
    virtual void removeFromParent();
    virtual void draw();
    // `time` is the engine timer's virtual time in milliseconds.
    virtual void postDraw(u32 time);
    virtual void move(const core::vector2di& offset);
    virtual bool isVisible() const { return m_Visible; }
    virtual void setVisible(bool visible) { m_Visible = visible; }
    virtual bool isInternalPart() const { return m_InternalPart; }
    virtual void setInternalPart(bool internalPart) { m_InternalPart = internalPart; }
    virtual bool isEnabled() const { return m_Enabled; }
    virtual void setEnabled(bool enabled) { m_Enabled = enabled; }
    // One character per byte: bytes above 127 become the code points of the
    // same value (Latin-1).
    virtual void setText(const char* text);
    virtual void setText(const wchar_t* text);
    virtual const wchar_t* getText() const { return m_Text.c_str(); }
    virtual void setToolTipText(const wchar_t* text);
    virtual const std::wstring& getToolTipText() const { return m_ToolTipText; }
    virtual s32 getID() const { return m_ID; }
    virtual void setID(s32 id) { m_ID = id; }
    virtual const char* getName() const { return m_Name.c_str(); }
    virtual void setName(const char* name);
    // Moves a child to the end of the list, where it is drawn last and hit
    // first; false when it is not a child.
    virtual bool raiseChild(const boost::intrusive_ptr<IGUIElement>& child);
    virtual const Children& getChildren() const { return m_Children; }
    // Depth first in list order when `searchDescendants` is set.
    virtual boost::intrusive_ptr<IGUIElement> findChildById(s32 id, bool searchDescendants = false) const;
    // "unknown" for a kind without a name.
    virtual const char* getTypeName() const;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // Reads every attribute whether present or not: an absent one takes the
    // container's empty value, so a missing "Visible" hides the element.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    void setDesiredRect(const core::recti& rectangle);
    // The game's name for setDesiredRect.
    void setRelativePosition(const core::recti& rectangle) { setDesiredRect(rectangle); }
    // Keeps the current rectangle; the next layout update applies the rules.
    void setAlignment(EElementAlignment left, EElementAlignment right, EElementAlignment top, EElementAlignment bottom);
    // The last visible child containing `point` (its own descendants first),
    // else this element when it contains it; nothing inside a hidden subtree.
    boost::intrusive_ptr<IGUIElement> findElementAt(const core::vector2di& point);
    // A negative index appends the element to its tab sequence.
    void setTabOrder(s32 index);
    s32 getTabOrder() const { return m_TabOrder; }
    void setTabStop(bool tabStop) { m_TabStop = tabStop; }
    bool isTabStop() const { return m_TabStop; }
    void setTabGroup(bool tabGroup) { m_TabGroup = tabGroup; }
    bool isTabGroup() const { return m_TabGroup; }
    // This element or its nearest ancestor that is a tab group.
    IGUIElement* findTabGroup();
    // Looks below this element for the tab stop after (or before) `startOrder`
    // among plain stops or among groups. True on an exact match; `first` and
    // `closest` then hold the candidates for wrapping and for the next stop.
    bool findNextTabStop(s32 startOrder, bool backwards, bool groups, boost::intrusive_ptr<IGUIElement>& first,
                         boost::intrusive_ptr<IGUIElement>& closest, bool includeInvisible = false) const;
    bool isAncestorOf(const IGUIElement* element) const;

    // The names later elements are written against; each is the landed
    // operation under another name, so an override of the landed one is
    // what these reach.
    void updateAbsolutePosition() { updateLayout(); }
    bool isPointInside(const core::vector2di& point) const { return containsPoint(point); }
    void remove() { removeFromParent(); }
    bool bringToFront(IGUIElement* child) { return raiseChild(boost::intrusive_ptr<IGUIElement>(child)); }
    void setSubElement(bool subElement) { setInternalPart(subElement); }
    bool isMyChild(const IGUIElement* element) const { return isAncestorOf(element); }

    IGUIElement* getParent() const { return m_Parent; }
    EElementType getType() const { return m_Type; }
    IGUIEnvironment* getEnvironment() const { return m_Environment; }
    const core::recti& getRelativePosition() const { return m_RelativeRect; }
    const core::recti& getAbsolutePosition() const { return m_AbsoluteRect; }
    const core::recti& getAbsoluteClippingRect() const { return m_ClipRect; }
    const core::recti& getDesiredRect() const { return m_DesiredRect; }
    // 0 in a component means no limit.
    void setMaxSize(const core::vector2di& size);
    // Components below 1 become 1.
    void setMinSize(const core::vector2di& size);
    const core::vector2di& getMaxSize() const { return m_MaxSize; }
    const core::vector2di& getMinSize() const { return m_MinSize; }
    void setNotClipped(bool noClip);
    bool isNotClipped() const { return m_NoClip; }
    void setIgnoreAllClipping(bool ignore);
    bool isIgnoringAllClipping() const { return m_IgnoreAllClipping; }
    EElementAlignment getAlignLeft() const { return m_AlignLeft; }
    EElementAlignment getAlignRight() const { return m_AlignRight; }
    EElementAlignment getAlignTop() const { return m_AlignTop; }
    EElementAlignment getAlignBottom() const { return m_AlignBottom; }

protected:
    // Recomputes the scale fractions of the sides aligned EGUIA_SCALE.
    void updateScaleFractions(const core::recti& rectangle);
    IGUIElement* findRoot();
    // findElementAt without reference counting.
    IGUIElement* elementAt(const core::vector2di& point);
    // Widens the subtree bounds of every ancestor to cover this element's.
    void coverInAncestors();
    // Sends the parent a GUI event of `kind` (EGUIEventType) with this
    // element as its Caller; false without a parent.
    bool notifyParent(int kind);

    Children m_Children;
    std::string m_Name;
    IGUIElement* m_Parent = nullptr;
    core::recti m_RelativeRect;
    core::recti m_AbsoluteRect;
    core::recti m_ClipRect;
    // Covers the clip rectangles of this element and of every element below
    // it, as laid out or linked; may be larger than they are now.
    core::recti m_SubtreeBounds;
    core::recti m_DesiredRect;
    core::recti m_LastParentRect;
    // Left, top, right, bottom, as fractions of the parent's size.
    f32 m_ScaleLeft = 0.0f;
    f32 m_ScaleTop = 0.0f;
    f32 m_ScaleRight = 0.0f;
    f32 m_ScaleBottom = 0.0f;
    core::vector2di m_MaxSize{0, 0};
    core::vector2di m_MinSize{1, 1};
    bool m_Visible = true;
    bool m_Enabled = true;
    bool m_InternalPart = false;
    bool m_NoClip = false;
    bool m_IgnoreAllClipping = false;
    std::wstring m_Text;
    std::wstring m_ToolTipText;
    s32 m_ID;
    bool m_TabStop = false;
    s32 m_TabOrder = -1;
    bool m_TabGroup = false;
    EElementAlignment m_AlignLeft = EGUIA_UPPERLEFT;
    EElementAlignment m_AlignRight = EGUIA_UPPERLEFT;
    EElementAlignment m_AlignTop = EGUIA_UPPERLEFT;
    EElementAlignment m_AlignBottom = EGUIA_UPPERLEFT;
    IGUIEnvironment* m_Environment;
    EElementType m_Type;
};

}  // namespace tessel::gui
