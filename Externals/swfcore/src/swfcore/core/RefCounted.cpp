#include "swfcore/core/RefCounted.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/WeakProxy.h"

namespace swfcore {

void WeakProxy::dropRef()
{
    if (--holders == 0) {
        free_block(this);
    }
}

RefCounted::~RefCounted()
{
    if (mWeakProxy != nullptr) {
        mWeakProxy->alive = false;
        mWeakProxy->dropRef();
    }
}

void RefCounted::dropRef()
{
    if (mRefCount-- != 1) {
        return;
    }
    // The object's own memory came from swf_new with its class's size, which
    // is unknown here: the heaps look it up.
    this->~RefCounted();
    swf_free(this, 0);
}

WeakProxy* RefCounted::getWeakProxy()
{
    if (mWeakProxy == nullptr) {
        auto* proxy = static_cast<WeakProxy*>(swf_new(sizeof(WeakProxy)));
        mWeakProxy = new (proxy) WeakProxy{1, true};
    }
    return mWeakProxy;
}

}  // namespace swfcore
