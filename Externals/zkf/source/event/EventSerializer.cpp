#include "zkf/event/EventSerializer.h"

namespace zkf {

EventSerializer::~EventSerializer() = default;

}  // namespace zkf
