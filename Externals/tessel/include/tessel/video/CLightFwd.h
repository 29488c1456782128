#pragma once

namespace tessel::video {

// A light is a counted record without a virtual table; these two are its
// reference operations, usable where the record itself is not complete.
class CLight;
void intrusive_ptr_add_ref(const CLight* light) noexcept;
void intrusive_ptr_release(const CLight* light);

}  // namespace tessel::video
