#include "UrlConnectionCurlCB.h"

#include "zkwebtools/DataPacket.h"
#include "zkwebtools/Time.h"

namespace zkwebtools {

namespace {

constexpr uint64_t kStallTickMs = 1000;

bool IsPrintable(char c)
{
    return c >= '!' && c <= '~';
}

}  // namespace

size_t UrlConnection_CurlCB::HeaderWrite(const char* text, size_t length)
{
    mStallCount = 0;
    if (text == nullptr || length == 0 || mCancel.load()) {
        return 0;
    }
    size_t begin = 0;
    size_t end = length;
    while (begin < end && !IsPrintable(text[begin])) {
        ++begin;
    }
    while (end > begin && !IsPrintable(text[end - 1])) {
        --end;
    }
    std::string line(text + begin, end - begin);
    if (line.compare(0, 4, "HTTP") == 0) {
        mHeaderLines.clear();
    }
    mHeaderLines.push_back(std::move(line));
    return length;
}

size_t UrlConnection_CurlCB::DataWrite(const void* data, size_t length)
{
    mStallCount = 0;
    if (mCancel.load() || mData == nullptr || length > UINT32_MAX ||
        !mData->Append(data, static_cast<uint32_t>(length))) {
        return 0;
    }
    mBytesReceived += static_cast<uint32_t>(length);
    return length;
}

void UrlConnection_CurlCB::Reset()
{
    mHeaderLines.clear();
    mCancel.store(false);
    mData = nullptr;
    mBytesReceived = 0;
    mStallLimit = kDefaultStallLimit;
    mStallCount = 0;
}

int UrlConnection_CurlCB::Progress()
{
    const uint64_t now = GetTimeMs();
    if (mStallLimit > 0 && (mStallCount == 0 || now - mLastTickMs >= kStallTickMs)) {
        ++mStallCount;
        mLastTickMs = now;
    }
    return mCancel.load() || (mStallLimit > 0 && mStallCount > mStallLimit) ? -1 : 0;
}

size_t UrlConnection_CurlCB::HeaderForwarder(char* text, size_t size, size_t count, void* user)
{
    return user != nullptr ? static_cast<UrlConnection_CurlCB*>(user)->HeaderWrite(text, size * count) : 0;
}

size_t UrlConnection_CurlCB::DataForwarder(char* data, size_t size, size_t count, void* user)
{
    return user != nullptr ? static_cast<UrlConnection_CurlCB*>(user)->DataWrite(data, size * count) : 0;
}

int UrlConnection_CurlCB::ProgressForwarder(void* user, int64_t, int64_t, int64_t, int64_t)
{
    return user != nullptr ? static_cast<UrlConnection_CurlCB*>(user)->Progress() : 0;
}

}  // namespace zkwebtools
