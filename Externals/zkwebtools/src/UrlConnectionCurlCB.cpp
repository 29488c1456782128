/*
 * Takes in what libcurl delivers during a transfer and decides whether it may go on. The static
 * forwarders turn libcurl's callbacks into calls on the object given as user data, which stores
 * header lines, passes body blocks to one of three destinations and counts silent ticks. Returning
 * a size other than the one offered, or a nonzero progress result, makes libcurl abort. Reset
 * belongs before each transfer, and the data buffer and stall limit must be set after it.
 */
#include "UrlConnectionCurlCB.h"

#include <new>

#include "zkwebtools/DataPacket.h"
#include "zkwebtools/LockScope.h"
#include "zkwebtools/Log.h"
#include "zkwebtools/Time.h"

namespace zkwebtools {

namespace {

constexpr uint64_t kStallTickMs = 1000;
constexpr uint32_t kPacketGranularity = 16;

// The space is outside this range, so trimming removes blanks as well as line ends.
bool IsPrintable(char c)
{
    return c >= '!' && c <= '~';
}

}  // namespace

size_t UrlConnection_CurlCB::HeaderWrite(const char* text, size_t length)
{
    // Any received header or body block ends the silence, so the stall count starts over.
    mStallCount = 0;
    return StoreHeaderLine(text, length);
}

size_t UrlConnection_CurlCB::StoreHeaderLine(const char* text, size_t length)
{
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
    // Only the ends are trimmed. The blank line that closes the headers is stored as an empty
    // string.
    std::string line(text + begin, end - begin);
    if (line.compare(0, 4, "HTTP") == 0) {
        mHeaderLines.clear();
    }
    mHeaderLines.push_back(std::move(line));
    // The full length is returned, trimmed bytes included, since libcurl takes anything else as an
    // error.
    return length;
}

size_t UrlConnection_CurlCB::DataWrite(const void* data, size_t length)
{
    mStallCount = 0;
    // The sinks take 32-bit sizes, so a larger block is refused before it is narrowed.
    if (mCancel.load() || length > UINT32_MAX) {
        return 0;
    }
    const uint32_t count = static_cast<uint32_t>(length);
    if (mOutputFile != nullptr) {
        const int32_t written = mOutputFile->Write(data, count);
        // A short write still counts the bytes that reached the file, but then stops the transfer.
        mBytesReceived += written > 0 ? static_cast<uint32_t>(written) : 0u;
        return written == static_cast<int32_t>(count) ? length : 0;
    }
    if (mQueueDataPackets) {
        std::unique_ptr<DataPacket> packet(new (std::nothrow) DataPacket(kPacketGranularity));
        if (packet == nullptr) {
            Log(kLogMinor, "Could not create data packet for %s", "zkwebtools::UrlConnection_CurlCB::DataWrite");
            return 0;
        }
        if (!packet->Append(data, count)) {
            Log(kLogMinor, "Could not allocate %u bytes for %s", count, "zkwebtools::UrlConnection_CurlCB::DataWrite");
            return 0;
        }
        {
            // The packet is filled before the lock is taken, so a consumer waits only for the list
            // insertion.
            LockScope lock(&mPacketMutex);
            mPackets.push_back(std::move(packet));
        }
        mBytesReceived += count;
        return length;
    }
    if (mData == nullptr || !mData->Append(data, count)) {
        return 0;
    }
    mBytesReceived += count;
    return length;
}

bool UrlConnection_CurlCB::OpenOutputFile(const std::string& path)
{
    CloseOutputFile();
    std::unique_ptr<FileAdapter> file(new (std::nothrow) FileAdapter());
    if (file == nullptr) {
        Log(kLogMinor, "Could not allocate file %s for UrlRequest, request cancelled", path.c_str());
        return false;
    }
    if (!file->Open(path.c_str(), FileAdapter::kWrite | FileAdapter::kHome)) {
        Log(kLogMinor, "Could not open file %s for UrlRequest, request cancelled", path.c_str());
        return false;
    }
    // The file is kept only once it is open, so HasOutputFile implies a successful open.
    mOutputFile = std::move(file);
    return true;
}

void UrlConnection_CurlCB::CloseOutputFile()
{
    if (mOutputFile != nullptr) {
        mOutputFile->Close();
        mOutputFile.reset();
    }
}

void UrlConnection_CurlCB::TakeDataPackets(std::vector<std::unique_ptr<DataPacket>>* packets)
{
    LockScope lock(&mPacketMutex);
    for (std::unique_ptr<DataPacket>& packet : mPackets) {
        packets->push_back(std::move(packet));
    }
    mPackets.clear();
}

void UrlConnection_CurlCB::Reset()
{
    CloseOutputFile();
    {
        LockScope lock(&mPacketMutex);
        mPackets.clear();
    }
    mHeaderLines.clear();
    // This also forgets an earlier cancel, which would otherwise abort the next transfer at its
    // first callback.
    mCancel.store(false);
    mData = nullptr;
    mBytesReceived = 0;
    mStallLimit = kDefaultStallLimit;
    mStallCount = 0;
}

int UrlConnection_CurlCB::Progress()
{
    const uint64_t now = GetTimeMs();
    // After received bytes the count is 0, so the next notification counts at once. With a limit
    // of 2, silent ticks at 0, 1000 and 2000 ms bring the count to 3 and abort. A limit of 0 turns
    // the stall check off, not cancelling.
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
    // Without an object the progress result lets the transfer continue, whereas the two write
    // forwarders return 0.
    return user != nullptr ? static_cast<UrlConnection_CurlCB*>(user)->Progress() : 0;
}

}  // namespace zkwebtools
