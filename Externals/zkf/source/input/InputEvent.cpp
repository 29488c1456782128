/*
 * Stamps input events with the millisecond clock at construction, not delivery.
 */
#include "zkf/core/Clock.h"
#include "zkf/input/InputEvents.h"

namespace zkf {

InputEvent::InputEvent(int type) : CoreEvent(type), mTime(static_cast<int64_t>(GetMilliseconds())) {}

}  // namespace zkf
