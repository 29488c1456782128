/*
 * Writes an event as stream-like text, one "name:value" line for each field marked as set; with
 * none set the text is empty.
 */
#include "zkwebtools/SseEvent.h"

namespace zkwebtools {

std::string SseEvent::ToText() const
{
    std::string text;
    if (hasType) {
        text += "event:" + type + "\n";
    }
    if (hasData) {
        text += "data:" + data + "\n";
    }
    if (hasId) {
        text += "id:" + id + "\n";
    }
    if (hasRetry) {
        text += "retry:" + std::to_string(retry) + "\n";
    }
    return text;
}

}  // namespace zkwebtools
