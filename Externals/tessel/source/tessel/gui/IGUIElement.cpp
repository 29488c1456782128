/*
 * Keeps a tree of rectangular elements, where a parent holds counted pointers to its children and
 * each child holds a plain pointer back. Layout runs from an element down: the desired rectangle
 * follows the parent's change of size, is limited and made absolute, then clipped, before the
 * children repeat this from the result. Each element also keeps bounds covering the clip
 * rectangles below it, which hit testing uses to skip whole subtrees. Child order is stacking
 * order, so drawing goes first to last and hit testing last to first. Tab order is found by
 * searching the same tree for stops or groups.
 */
#include "tessel/gui/IGUIElement.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "tessel/GUIEvent.h"
#include "tessel/io/IAttributes.h"

namespace tessel::gui {

namespace {

// A side's new edge after the parent grew by `growth` (or, for scale, took
// `parentSize`).
s32 alignedEdge(s32 edge, EElementAlignment alignment, s32 growth, f32 parentSize, f32 fraction)
{
    // Example: the parent grows from 100 to 140 wide, so growth is 40. An edge at 80 goes to 120
    // when aligned lower right, to 100 when centred, stays at 80 by default, and goes to 70 when
    // scaled with fraction 0.5.
    switch (alignment) {
    case EGUIA_LOWERRIGHT:
        return edge + growth;
    case EGUIA_CENTER:
        // Integer division truncates toward zero: a growth of 5 moves the edge by 2, and -5 moves
        // it by -2.
        return edge + growth / 2;
    case EGUIA_SCALE:
        return static_cast<s32>(parentSize * fraction);
    default:
        return edge;
    }
}

// An unreadable or out-of-range alignment is written as the default one.
s32 alignmentPosition(EElementAlignment alignment)
{
    return alignment >= EGUIA_UPPERLEFT && alignment <= EGUIA_SCALE ? alignment : EGUIA_UPPERLEFT;
}

// The edge as a share of the parent's size, such as 50 of 200 giving 0.25. A parent of size zero
// gives 0 instead of a division by zero.
f32 fractionOf(s32 edge, s32 size)
{
    return size != 0 ? static_cast<f32>(edge) / static_cast<f32>(size) : 0.0f;
}

// Grows `bounds` to cover `other`. Corners are taken as they are, so a
// reversed rectangle (which holds no point) can only make it larger.
void cover(core::recti& bounds, const core::recti& other)
{
    bounds.UpperLeftCorner.X = std::min(bounds.UpperLeftCorner.X, other.UpperLeftCorner.X);
    bounds.UpperLeftCorner.Y = std::min(bounds.UpperLeftCorner.Y, other.UpperLeftCorner.Y);
    bounds.LowerRightCorner.X = std::max(bounds.LowerRightCorner.X, other.LowerRightCorner.X);
    bounds.LowerRightCorner.Y = std::max(bounds.LowerRightCorner.Y, other.LowerRightCorner.Y);
}

}  // namespace

// Places the element under its parent without running updateLayout, so size limits and alignment
// play no part until the next layout. The given rectangle is relative to the parent: a corner at
// (10, 10) in a parent whose corner is at (100, 50) becomes (110, 60). Without a parent, all
// rectangles stay as given.
IGUIElement::IGUIElement(EElementType type, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                         const core::recti& rectangle)
    : m_RelativeRect(rectangle),
      m_AbsoluteRect(rectangle),
      m_ClipRect(rectangle),
      m_SubtreeBounds(rectangle),
      m_DesiredRect(rectangle),
      m_LastParentRect(0, 0, 0, 0),
      m_ID(id),
      m_Environment(environment),
      m_Type(type)
{
    SetEnabled(true);
    if (parent == nullptr) {
        return;
    }
    // Covers nothing while linked: the rectangle is not yet where it goes.
    m_SubtreeBounds = core::recti(std::numeric_limits<s32>::max(), std::numeric_limits<s32>::max(),
                                  std::numeric_limits<s32>::min(), std::numeric_limits<s32>::min());
    // The parent's child list copies this pointer, and that copy keeps holding the element after
    // the temporary is gone.
    parent->addChild(boost::intrusive_ptr<IGUIElement>(this));
    m_LastParentRect = parent->m_AbsoluteRect;
    m_AbsoluteRect += parent->m_AbsoluteRect.UpperLeftCorner;
    m_ClipRect = m_AbsoluteRect;
    m_ClipRect.clipAgainst(parent->m_ClipRect);
    m_SubtreeBounds = m_ClipRect;
    // The call made inside addChild covered nothing, so the ancestors learn of the real clip
    // rectangle here.
    coverInAncestors();
}

// Children may outlive this element when others hold pointers to them. Their plain back pointers
// are therefore reset before the list lets go of them.
IGUIElement::~IGUIElement()
{
    for (const boost::intrusive_ptr<IGUIElement>& child : m_Children) {
        child->m_Parent = nullptr;
    }
    m_Children.clear();
}

// Passes the event up the chain of parents; with no parent left to take it, the answer is false.
bool IGUIElement::OnEvent(const zkf::CoreEvent& event)
{
    return m_Parent != nullptr ? m_Parent->OnEvent(event) : false;
}

// Recomputes this element and everything below it. The desired rectangle is itself changed by the
// parent's growth, while the limits go only into the relative rectangle, so an element squeezed by
// a limit regains its desired size once the limit is lifted.
void IGUIElement::updateLayout()
{
    core::recti parentAbsolute(0, 0, 0, 0);
    core::recti parentClip(0, 0, 0, 0);
    if (m_Parent != nullptr) {
        parentAbsolute = m_Parent->m_AbsoluteRect;
        // An element that is not clipped by its parent is still clipped by the root.
        parentClip = m_NoClip ? findRoot()->m_ClipRect : m_Parent->m_ClipRect;
    }

    // Growth is measured since the last layout, so a second call with an unchanged parent gives 0
    // and moves no edge.
    const s32 diffX = parentAbsolute.getWidth() - m_LastParentRect.getWidth();
    const s32 diffY = parentAbsolute.getHeight() - m_LastParentRect.getHeight();
    const f32 fw =
        m_AlignLeft == EGUIA_SCALE || m_AlignRight == EGUIA_SCALE ? static_cast<f32>(parentAbsolute.getWidth()) : 0.0f;
    const f32 fh =
        m_AlignTop == EGUIA_SCALE || m_AlignBottom == EGUIA_SCALE ? static_cast<f32>(parentAbsolute.getHeight()) : 0.0f;
    core::vector2di& upperLeft = m_DesiredRect.UpperLeftCorner;
    core::vector2di& lowerRight = m_DesiredRect.LowerRightCorner;
    upperLeft.X = alignedEdge(upperLeft.X, m_AlignLeft, diffX, fw, m_ScaleLeft);
    lowerRight.X = alignedEdge(lowerRight.X, m_AlignRight, diffX, fw, m_ScaleRight);
    upperLeft.Y = alignedEdge(upperLeft.Y, m_AlignTop, diffY, fh, m_ScaleTop);
    lowerRight.Y = alignedEdge(lowerRight.Y, m_AlignBottom, diffY, fh, m_ScaleBottom);

    // Reversed edges are swapped before the size limits, which would
    // otherwise take a negative width for one below the minimum. Both limits
    // test the desired size, so a maximum below the minimum wins.
    m_RelativeRect = m_DesiredRect;
    m_RelativeRect.repair();
    const s32 w = m_RelativeRect.getWidth();
    const s32 h = m_RelativeRect.getHeight();
    if (w < m_MinSize.X) {
        m_RelativeRect.LowerRightCorner.X = m_RelativeRect.UpperLeftCorner.X + m_MinSize.X;
    }
    if (h < m_MinSize.Y) {
        m_RelativeRect.LowerRightCorner.Y = m_RelativeRect.UpperLeftCorner.Y + m_MinSize.Y;
    }
    // A maximum of zero means no limit on that axis.
    if (m_MaxSize.X != 0 && m_MaxSize.X < w) {
        m_RelativeRect.LowerRightCorner.X = m_RelativeRect.UpperLeftCorner.X + m_MaxSize.X;
    }
    if (m_MaxSize.Y != 0 && m_MaxSize.Y < h) {
        m_RelativeRect.LowerRightCorner.Y = m_RelativeRect.UpperLeftCorner.Y + m_MaxSize.Y;
    }

    m_AbsoluteRect = m_RelativeRect;
    m_AbsoluteRect += parentAbsolute.UpperLeftCorner;
    // The root has no parent to clip it, so it is clipped to its own rectangle, which changes
    // nothing.
    if (m_Parent == nullptr) {
        parentClip = m_AbsoluteRect;
    }
    m_ClipRect = m_AbsoluteRect;
    if (!m_IgnoreAllClipping) {
        m_ClipRect.clipAgainst(parentClip);
    }
    // Must follow the growth computed above. If the old rectangle were kept, the next layout would
    // add the same growth again.
    m_LastParentRect = parentAbsolute;

    // Each child widens these bounds (and its other ancestors') as it is laid
    // out; then the ancestors take this element's.
    m_SubtreeBounds = m_ClipRect;
    // Children read this element's absolute and clip rectangles, so both have to be final before
    // this loop.
    for (size_t i = 0; i < m_Children.size(); ++i) {
        m_Children[i]->updateLayout();
    }
    coverInAncestors();
}

// Ancestors' bounds only grow here; they shrink when an ancestor's own updateLayout starts them
// afresh. Bounds that are too large cost a hit test an extra visit, whereas bounds that are too
// small would hide an element from it.
void IGUIElement::coverInAncestors()
{
    for (IGUIElement* ancestor = m_Parent; ancestor != nullptr; ancestor = ancestor->m_Parent) {
        cover(ancestor->m_SubtreeBounds, m_SubtreeBounds);
    }
}

// Tests the clipped rectangle, so parts cut off by clipping are not hit.
bool IGUIElement::containsPoint(const core::vector2di& point) const
{
    return m_ClipRect.isPointInside(point);
}

// Puts the child last, which is on top. A null child or the element itself is ignored, and adding
// a child that is already here moves it to the end.
void IGUIElement::addChild(const boost::intrusive_ptr<IGUIElement>& child)
{
    if (!child || child.get() == this) {
        return;
    }
    // Unlinking comes first, since it resets the parent pointer set below and keeps the child out
    // of two lists at once.
    child->removeFromParent();
    // The next layout then measures growth from this parent's present size, not from that of a
    // former parent.
    child->m_LastParentRect = m_AbsoluteRect;
    child->m_Parent = this;
    m_Children.push_back(child);
    // Hit where it was until the next layout moves it.
    child->coverInAncestors();
}

// A pointer that is not a direct child is ignored. The ancestors' bounds are left as they are,
// possibly larger than needed.
void IGUIElement::removeChild(const boost::intrusive_ptr<IGUIElement>& child)
{
    const auto found = std::find(m_Children.begin(), m_Children.end(), child);
    if (found == m_Children.end()) {
        return;
    }
    // The caller's pointer keeps the child alive through the erase.
    (*found)->m_Parent = nullptr;
    m_Children.erase(found);
}

void IGUIElement::removeFromParent()
{
    if (m_Parent != nullptr) {
        // The temporary pointer holds the element during the call. If the parent's was the only
        // other reference, the element is destroyed when the temporary goes, so a caller that goes
        // on using it needs its own.
        m_Parent->removeChild(boost::intrusive_ptr<IGUIElement>(this));
    }
}

// A hidden element hides its whole subtree, as its children are not reached.
void IGUIElement::draw()
{
    if (!isVisible()) {
        return;
    }
    // By index: a child may change the list while it draws.
    for (size_t i = 0; i < m_Children.size(); ++i) {
        m_Children[i]->draw();
    }
}

void IGUIElement::postDraw(u32 time)
{
    if (!isVisible()) {
        return;
    }
    for (size_t i = 0; i < m_Children.size(); ++i) {
        m_Children[i]->postDraw(time);
    }
}

// Shifts the desired rectangle, not the limited one, so the size limits do not become part of the
// desired size.
void IGUIElement::move(const core::vector2di& offset)
{
    core::recti moved = m_DesiredRect;
    moved += offset;
    setDesiredRect(moved);
}

void IGUIElement::setText(const char* text)
{
    m_Text.clear();
    if (text == nullptr) {
        return;
    }
    for (const char* c = text; *c != '\0'; ++c) {
        // Going through unsigned char keeps bytes above 127 positive: 0xE9 becomes character 0xE9
        // and is not sign-extended.
        m_Text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
    }
}

void IGUIElement::setText(const wchar_t* text)
{
    m_Text = text != nullptr ? text : L"";
}

void IGUIElement::setToolTipText(const wchar_t* text)
{
    m_ToolTipText = text != nullptr ? text : L"";
}

void IGUIElement::setName(const char* name)
{
    m_Name = name != nullptr ? name : "";
}

// Brings a direct child to the top, so that it is drawn last and hit first. False means it is not
// in the list.
bool IGUIElement::raiseChild(const boost::intrusive_ptr<IGUIElement>& child)
{
    const auto found = std::find(m_Children.begin(), m_Children.end(), child);
    if (found == m_Children.end()) {
        return false;
    }
    // Keeps the order of the others: raising B in A, B, C, D gives A, C, D, B.
    std::rotate(found, found + 1, m_Children.end());
    return true;
}

// Searches depth first, each child before its own descendants and those before the next sibling.
// With duplicate ids the first one met wins; this element itself is not tested.
boost::intrusive_ptr<IGUIElement> IGUIElement::findChildById(s32 id, bool searchDescendants) const
{
    for (const boost::intrusive_ptr<IGUIElement>& child : m_Children) {
        if (child->getID() == id) {
            return child;
        }
        if (searchDescendants) {
            boost::intrusive_ptr<IGUIElement> found = child->findChildById(id, true);
            if (found) {
                return found;
            }
        }
    }
    return nullptr;
}

const char* IGUIElement::getTypeName() const
{
    // The range check keeps an unknown type value from indexing outside the name table.
    return m_Type >= 0 && m_Type < EGUIET_COUNT ? GUIElementTypeNames[m_Type] : "unknown";
}

void IGUIElement::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* /*options*/) const
{
    if (out == nullptr) {
        return;
    }
    out->addInt("Id", m_ID);
    out->addString("Name", m_Name.c_str());
    out->addStringW("Caption", m_Text.c_str());
    // The desired rectangle is written, not the limited one, so deserializeAttributes can apply
    // the limits anew.
    out->addRect("Rect", m_DesiredRect);
    out->addVector2di("MinSize", m_MinSize);
    out->addVector2di("MaxSize", m_MaxSize);
    out->addBool("NoClip", m_NoClip);
    out->addBool("IgnoreAllClipping", m_IgnoreAllClipping);
    out->addEnum("LeftAlign", alignmentPosition(m_AlignLeft), GUIAlignmentNames);
    out->addEnum("RightAlign", alignmentPosition(m_AlignRight), GUIAlignmentNames);
    out->addEnum("TopAlign", alignmentPosition(m_AlignTop), GUIAlignmentNames);
    out->addEnum("BottomAlign", alignmentPosition(m_AlignBottom), GUIAlignmentNames);
    out->addBool("Visible", m_Visible);
    out->addBool("Enabled", m_Enabled);
    out->addBool("TabStop", m_TabStop);
    out->addBool("TabGroup", m_TabGroup);
    out->addInt("TabOrder", m_TabOrder);
}

// The order matters near the end: limits, clipping flags and alignments are set before the
// rectangle, whose setter runs the layout that uses them all.
void IGUIElement::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* /*options*/)
{
    if (in == nullptr) {
        return;
    }
    setID(in->getInt("Id"));
    setName(in->getString("Name").c_str());
    setText(in->getStringW("Caption").c_str());
    setVisible(in->getBool("Visible"));
    setEnabled(in->getBool("Enabled"));
    m_TabStop = in->getBool("TabStop");
    m_TabGroup = in->getBool("TabGroup");
    // Assigned directly because setTabOrder would take a negative value as a request to append.
    m_TabOrder = in->getInt("TabOrder");
    setMaxSize(in->getVector2di("MaxSize"));
    setMinSize(in->getVector2di("MinSize"));
    m_NoClip = in->getBool("NoClip");
    m_IgnoreAllClipping = in->getBool("IgnoreAllClipping");
    const auto bottom = static_cast<EElementAlignment>(in->getEnumIndex("BottomAlign", GUIAlignmentNames));
    const auto top = static_cast<EElementAlignment>(in->getEnumIndex("TopAlign", GUIAlignmentNames));
    const auto right = static_cast<EElementAlignment>(in->getEnumIndex("RightAlign", GUIAlignmentNames));
    const auto left = static_cast<EElementAlignment>(in->getEnumIndex("LeftAlign", GUIAlignmentNames));
    // Has to precede the rectangle: setDesiredRect computes fractions only for sides whose
    // alignment is already scale.
    setAlignment(left, right, top, bottom);
    setDesiredRect(in->getRect("Rect"));
}

void IGUIElement::setDesiredRect(const core::recti& rectangle)
{
    if (m_Parent != nullptr) {
        // The layout below recomputes scaled edges from their fractions and would otherwise
        // overwrite the new edges with the old ones. With a parent 200 wide, a left edge of 50
        // stores 0.25, which gives 50 again now and 100 once the parent is 400 wide.
        updateScaleFractions(rectangle);
    }
    m_DesiredRect = rectangle;
    updateLayout();
}

// Does not lay out; the new alignments show at the next updateLayout. Sides that become scaled
// take their fraction from the present desired rectangle.
void IGUIElement::setAlignment(EElementAlignment left, EElementAlignment right, EElementAlignment top,
                               EElementAlignment bottom)
{
    m_AlignLeft = left;
    m_AlignRight = right;
    m_AlignTop = top;
    m_AlignBottom = bottom;
    if (m_Parent != nullptr) {
        updateScaleFractions(m_DesiredRect);
    }
}

// Needs a parent, which both callers check. Sides with another alignment keep their stored
// fraction, which the layout does not use.
void IGUIElement::updateScaleFractions(const core::recti& rectangle)
{
    const s32 w = m_Parent->m_AbsoluteRect.getWidth();
    const s32 h = m_Parent->m_AbsoluteRect.getHeight();
    if (m_AlignLeft == EGUIA_SCALE) {
        m_ScaleLeft = fractionOf(rectangle.UpperLeftCorner.X, w);
    }
    if (m_AlignRight == EGUIA_SCALE) {
        m_ScaleRight = fractionOf(rectangle.LowerRightCorner.X, w);
    }
    if (m_AlignTop == EGUIA_SCALE) {
        m_ScaleTop = fractionOf(rectangle.UpperLeftCorner.Y, h);
    }
    if (m_AlignBottom == EGUIA_SCALE) {
        m_ScaleBottom = fractionOf(rectangle.LowerRightCorner.Y, h);
    }
}

boost::intrusive_ptr<IGUIElement> IGUIElement::findElementAt(const core::vector2di& point)
{
    return elementAt(point);
}

IGUIElement* IGUIElement::elementAt(const core::vector2di& point)
{
    // Raw pointers below the top: the tree holds every element meanwhile,
    // and the walk visits each one per query.
    if (!isVisible()) {
        return nullptr;
    }
    // Last to first, because later children are drawn over earlier ones. This element's own
    // rectangle is not tested beforehand, since a child that escapes its clipping may lie outside
    // it.
    for (size_t i = m_Children.size(); i-- > 0;) {
        // A subtree none of whose clip rectangles holds the point has no
        // element there.
        IGUIElement* child = m_Children[i].get();
        if (!child->m_SubtreeBounds.isPointInside(point)) {
            continue;
        }
        IGUIElement* found = child->elementAt(point);
        if (found != nullptr) {
            return found;
        }
    }
    // Reached only when no descendant was hit, so the deepest and topmost element wins over those
    // it lies on.
    return containsPoint(point) ? this : nullptr;
}

// Zero or more is stored as given; a negative index asks for a place at the end.
void IGUIElement::setTabOrder(s32 index)
{
    if (index >= 0) {
        m_TabOrder = index;
        return;
    }
    // Appends: one past the highest order of the sequence this element is in
    // (itself included, at 0). Groups are ordered among all groups.
    m_TabOrder = 0;
    IGUIElement* searchRoot = m_TabGroup ? findRoot() : findTabGroup();
    if (searchRoot == nullptr) {
        return;
    }
    boost::intrusive_ptr<IGUIElement> first;
    boost::intrusive_ptr<IGUIElement> closest;
    // Searching backwards leaves the highest order in `first`: stops at 0, 1 and 3 give 3, so this
    // element gets 4.
    searchRoot->findNextTabStop(-1, true, m_TabGroup, first, closest, true);
    if (first) {
        m_TabOrder = first->m_TabOrder + 1;
    }
}

// The search begins with the element itself, so a group finds itself. Null means that there is no
// group up to the root.
IGUIElement* IGUIElement::findTabGroup()
{
    for (IGUIElement* element = this; element != nullptr; element = element->m_Parent) {
        if (element->m_TabGroup) {
            return element;
        }
    }
    return nullptr;
}

// Callers start with `first` and `closest` empty, and the recursion shares them. True means the
// exact next order was found, which ends the search. On false, `closest` may still hold the
// nearest order beyond the start, and `first` the extreme one to wrap round to. Going forward from
// 2 over orders 0, 5 and 4, `closest` ends at 4 and `first` at 0.
bool IGUIElement::findNextTabStop(s32 startOrder, bool backwards, bool groups, boost::intrusive_ptr<IGUIElement>& first,
                                  boost::intrusive_ptr<IGUIElement>& closest, bool includeInvisible) const
{
    // No element has the order that stands for "before -1".
    s32 wanted = backwards ? startOrder - 1 : startOrder + 1;
    if (wanted == -2) {
        wanted = 0x40000000;
    }
    for (const boost::intrusive_ptr<IGUIElement>& child : m_Children) {
        if (!child->isVisible() && !includeInvisible) {
            continue;
        }
        // One group's sequence never enters another group.
        if (!groups && child->m_TabGroup) {
            continue;
        }
        if (child->m_TabStop && child->m_TabGroup == groups) {
            const s32 order = child->m_TabOrder;
            if (order == wanted) {
                closest = child;
                return true;
            }
            const bool beyond = backwards ? order < startOrder : order > startOrder;
            // Strict comparison, so among equal orders the first one met is kept.
            const bool nearer = !closest || (backwards ? order > closest->m_TabOrder : order < closest->m_TabOrder);
            if (beyond && nearer) {
                closest = child;
            }
            if (!first || (backwards ? order > first->m_TabOrder : order < first->m_TabOrder)) {
                first = child;
            }
        }
        if (child->findNextTabStop(startOrder, backwards, groups, first, closest, false)) {
            return true;
        }
    }
    return false;
}

bool IGUIElement::isAncestorOf(const IGUIElement* element) const
{
    if (element == nullptr) {
        return false;
    }
    if (element->m_Parent == nullptr) {
        return element == this;
    }
    for (const IGUIElement* ancestor = element->m_Parent; ancestor != nullptr; ancestor = ancestor->m_Parent) {
        if (ancestor == this) {
            return true;
        }
    }
    return false;
}

void IGUIElement::setMaxSize(const core::vector2di& size)
{
    m_MaxSize = size;
    updateLayout();
}

// Each axis is raised to at least 1, so (0, 20) is stored as (1, 20).
void IGUIElement::setMinSize(const core::vector2di& size)
{
    m_MinSize = core::vector2di(std::max(size.X, 1), std::max(size.Y, 1));
    updateLayout();
}

// Lifts clipping by the parent but not by the root, unlike setIgnoreAllClipping, which lifts both.
// Children clip against this element's clip rectangle, so the layout has to reach them too.
void IGUIElement::setNotClipped(bool noClip)
{
    m_NoClip = noClip;
    updateLayout();
}

void IGUIElement::setIgnoreAllClipping(bool ignore)
{
    m_IgnoreAllClipping = ignore;
    updateLayout();
}

// The event starts at the parent, so this element's own OnEvent does not see it. It lives on the
// stack and lasts only for the call.
bool IGUIElement::notifyParent(int kind)
{
    if (m_Parent == nullptr) {
        return false;
    }
    GUIEvent event;
    event.Caller = this;
    event.EventType = kind;
    return m_Parent->OnEvent(event);
}

// An element without a parent is its own root, so the result is not null.
IGUIElement* IGUIElement::findRoot()
{
    IGUIElement* element = this;
    while (element->m_Parent != nullptr) {
        element = element->m_Parent;
    }
    return element;
}

}  // namespace tessel::gui
