#pragma once

namespace tessel::video {

// A texture's release is not the plain one: a registered texture is handed
// back to its manager when only the manager and the caller hold it. These are
// its reference operations, usable where the class itself is not complete.
class ITexture;
void intrusive_ptr_add_ref(const ITexture* texture) noexcept;
void intrusive_ptr_release(const ITexture* texture);

}  // namespace tessel::video
