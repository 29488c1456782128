#include "swfcore/script/ASEnvironment.h"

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
