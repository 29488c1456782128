#include "swfcore/script/ASEnvironment.h"

#include "swfcore/core/CString.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/Player.h"

namespace swfcore {

ASEnvironment::ASEnvironment(Player* player, int32_t sizeHint)
    : mInlineStack(reinterpret_cast<ASValue*>(mInlineStorage), kInlineValues),
      mStack(sizeHint >= 0 && sizeHint <= kInlineValues ? &mInlineStack : &mHeapStack),
      mPlayer(player)
{
}

ASEnvironment::~ASEnvironment()
{
    mPlayer = nullptr;
    mLocals.reserve(0);
    mTarget = nullptr;
    mLocalRegisters.reserve(0);
    for (int32_t i = kGlobalRegisters - 1; i >= 0; --i) {
        mGlobalRegisters[i].setUndefined();
    }
    mInlineStack.clear();
    mHeapStack.reserve(0);
}

void ASEnvironment::push(const ASValue& value)
{
    if (mStack == &mInlineStack && mInlineStack.size() == kInlineValues) {
        // A long body run on a short call's environment: the stack moves to
        // the heap instead of writing past the inline storage.
        const int32_t n = mInlineStack.size();
        mHeapStack.reserve(n + n / 2);
        mHeapStack.resize(n);
        for (int32_t i = 0; i < n; ++i) {
            mHeapStack[i].swap(mInlineStack[i]);
        }
        mInlineStack.clear();
        mStack = &mHeapStack;
    }
    mStack->push_back(value);
}

void ASEnvironment::push(const String& text)
{
    ASValue value;
    value.setString(text);
    push(value);
}

void ASEnvironment::cutStack(int32_t size)
{
    if (size >= 0 && size < mStack->size()) {
        mStack->resize(size);
    }
}

void ASEnvironment::addLocal(const String& name, const ASValue& value)
{
    mLocals.resize(mLocals.size() + 1);
    Local& local = mLocals.back();
    local.name = name;
    local.value = value;
}

void ASEnvironment::pushFrameBarrier()
{
    addLocal(String(), ASValue());
}

void ASEnvironment::cutLocals(int32_t count)
{
    if (count >= 0 && count < mLocals.size()) {
        mLocals.resize(count);
    }
}

ASValue* ASEnvironment::findLocal(const String& name, bool currentFrameOnly)
{
    for (int32_t i = mLocals.size() - 1; i >= 0; --i) {
        Local& local = mLocals[i];
        if (local.name.length() == 0) {
            if (currentFrameOnly) {
                return nullptr;
            }
            continue;
        }
        if (string_compare_nocase(local.name.c_str(), name.c_str()) == 0) {
            return &local.value;
        }
    }
    return nullptr;
}

void ASEnvironment::setTarget(ASObject* target)
{
    mTarget = target;
}

ASObject* ASEnvironment::getRoot()
{
    Player* player = getPlayer();
    return player != nullptr ? player->getRootObject() : nullptr;
}

}  // namespace swfcore
