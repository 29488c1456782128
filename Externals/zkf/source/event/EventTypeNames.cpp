/*
 * Maps event type numbers and flag values to static strings; input outside the known ranges still
 * gets a printable name rather than null.
 */
#include "zkf/event/CoreEvent.h"
#include "zkf/event/EventType.h"

namespace zkf {

const char* GetEventTypeName(int type)
{
    switch (type) {
#define ZKF_EVENT_TYPE_NAME_CASE(name, id, shortName, registeredName, payload) \
    case id:                                                                   \
        return shortName;
        ZKF_FRAMEWORK_EVENT_TYPES(ZKF_EVENT_TYPE_NAME_CASE)
#undef ZKF_EVENT_TYPE_NAME_CASE
    default:
        break;
    }
    // The user range is tested first, so a type at or above both limits reads as UserEvent.
    if (type >= USER_EVENT_TYPE_BASE)
        return "UserEvent";
    if (type >= NOTIFICATION)
        return "Notification";
    return "Unknown";
}

const char* GetEventFlagsName(int flags)
{
    // Indexed by the flag value itself: 1 is external, 2 is posted, and 3 has both bits set.
    static constexpr const char* kNames[] = {"none", "external", "posted", "external+posted"};
    if (flags < 0 || flags > 3)
        return "unknown";
    return kNames[flags];
}

}  // namespace zkf
