/*
 * Defines the receiver's destructor out of line, with default behaviour.
 */
#include "zkf/event/EventReceiver.h"

namespace zkf {

EventReceiver::~EventReceiver() = default;

}  // namespace zkf
