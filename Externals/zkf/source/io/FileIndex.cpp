/*
 * Decodes a scrambled index that maps logical file names to stored names and checksums, and
 * applies it. Load descrambles the buffer in place, requires the marker at its end and passes the
 * text before it to Apply, while Encode produces such data with the same state steps.
 * Fs::LoadCrcLists loads the checksum lists before the index, because Apply can only set checksums
 * for names already in CrcList.
 */
#include "zkf/io/FileIndex.h"

#include <cstring>
#include <memory>
#include <new>

#include "io/WordReader.h"
#include "zkf/io/CrcList.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/Fs.h"

namespace zkf {

namespace {

// The descrambler's running state. Scrambling replays the same steps, so the
// two directions cannot drift apart.
class Scrambler {
public:
    Scrambler(int key, FileIndex::History history)
        : mKey(key), mState(key), mSignedBytes(history == FileIndex::History::SignedBytes)
    {
    }

    // The plain value of the stored byte at position i. Divisions and
    // remainders truncate toward zero, on purpose: the format depends on it.
    int32_t Step(size_t i, uint8_t stored)
    {
        int32_t c = static_cast<int32_t>(static_cast<int8_t>(stored)) - mState;
        // One correction is made, so c can stay negative: stored 200 reads as -56, and state 255
        // gives -311, then -55. The steps below use that value as it is, and the caller's cast to
        // a byte yields 201.
        if (c < 0) {
            c += 256;
        }
        const int32_t phase = static_cast<int32_t>(i % 3);
        // The two modes differ for values above 127: 200 is kept as 200 or, with signed bytes, as
        // -56. Data must be read in the mode it was written in.
        mHistory[phase] = mSignedBytes ? static_cast<int8_t>(c) : c;
        // For key 7, i = 0 and c = 65 with an empty history: 32 * 1 % 7 is 4, times -1 is -4, plus
        // 65 / 3 = 21 gives 17, so the state goes from 7 to 24.
        const int32_t t = (((c / 2) * (c % 2)) % mKey) * (phase - 1) + (mHistory[0] + mHistory[1] + mHistory[2]) / 3;
        mState = (mState + t) % 256;
        // The remainder takes the sign of the sum, so this brings the state back into 0 to 255.
        if (mState < 0) {
            mState += 256;
        }
        return c;
    }

    int32_t State() const { return mState; }

private:
    int32_t mKey;
    int32_t mState;
    bool mSignedBytes;
    int32_t mHistory[3] = {0, 0, 0};
};

}  // namespace

bool FileIndex::Descramble(uint8_t* data, size_t size, int key, History history)
{
    if (!IsValidKey(key) || (!data && size > 0)) {
        return false;
    }
    Scrambler scrambler(key, history);
    for (size_t i = 0; i < size; ++i) {
        data[i] = static_cast<uint8_t>(scrambler.Step(i, data[i]));
    }
    return true;
}

std::string FileIndex::Encode(const std::string& text, int key, History history)
{
    if (!IsValidKey(key)) {
        return std::string();
    }
    std::string plain = text + kMarker;
    Scrambler scrambler(key, history);
    for (size_t i = 0; i < plain.size(); ++i) {
        // Stored minus state gives the plain byte modulo 256, which is all
        // the descrambler keeps.
        const uint8_t stored = static_cast<uint8_t>(static_cast<uint8_t>(plain[i]) + scrambler.State());
        // Called only to advance the state, which must move exactly as it will when this byte is
        // decoded.
        scrambler.Step(i, stored);
        plain[i] = static_cast<char>(stored);
    }
    return plain;
}

// Returns the length of the text before the marker, or -1 without one. Load relies on this to
// notice a wrong key, which rarely leaves the marker intact.
long FileIndex::StripMarker(const uint8_t* data, size_t size)
{
    if (size < kMarkerLength || std::memcmp(data + size - kMarkerLength, kMarker, kMarkerLength) != 0) {
        return -1;
    }
    return static_cast<long>(size - kMarkerLength);
}

// Reads triples of stored name, logical name and checksum. The first incomplete or malformed
// triple ends the run; those before it stay applied and are counted in the result.
int FileIndex::Apply(const char* text, size_t length, Names names)
{
    WordReader words(text, length);
    const char* word;
    size_t wordLength;
    int applied = 0;
    while (words.Next(&word, &wordLength)) {
        const std::string stored(word, wordLength);
        if (!words.Next(&word, &wordLength)) {
            break;
        }
        const std::string logical(word, wordLength);
        uint32_t checksum = 0;
        if (!words.Next(&word, &wordLength) || !CrcList::ParseChecksum(word, wordLength, &checksum)) {
            break;
        }
        if (names == Names::RedirectAndChecksum) {
            Fs::SetRedirect(logical.c_str(), stored.c_str());
        }
        CrcList::Set(logical.c_str(), checksum, false);
        ++applied;
    }
    return applied;
}

bool FileIndex::Load(uint8_t* data, size_t size, int key, History history, Names names)
{
    if (!Descramble(data, size, key, history)) {
        return false;
    }
    const long textLength = StripMarker(data, size);
    if (textLength < 0) {
        return false;
    }
    Apply(reinterpret_cast<const char*>(data), static_cast<size_t>(textLength), names);
    return true;
}

bool Fs::LoadCrcLists(const char* basePath, int key)
{
    if (!basePath) {
        return false;
    }
    if (!GetChecksumVerifier()) {
        SetChecksumVerifier(&CrcList::GetVerifier());
    }
    const std::string base(basePath);
    // The lists stay loaded even if the key or the index then fails and the function returns
    // false. A name in both lists keeps its ".crc" entry, which is added first.
    CrcList::Load((base + ".crc").c_str(), false);
    CrcList::Load((base + ".dyn.crc").c_str(), true);

    // A key of 0 would divide by zero while descrambling.
    if (!FileIndex::IsValidKey(key)) {
        ZKF_ASSERT_MSG(false, "file index key %d is not in 1..255", key);
        return false;
    }
    FileStream stream(basePath, FsLocation::Data | FsFlag::Read);
    if (!stream.IsOpened() || !stream.CanRead()) {
        return false;
    }
    const uint32_t size = stream.GetSize();
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size + static_cast<size_t>(1)]);
    if (!data) {
        ZKF_ASSERT_MSG(false, "out of memory reading %s (%u bytes)", basePath, size);
        return false;
    }
    const int32_t read = stream.Read(data.get(), size);
    if (read < 0) {
        return false;
    }
    return FileIndex::Load(data.get(), static_cast<size_t>(read), key, FileIndex::History::Whole,
                           FileIndex::Names::RedirectAndChecksum);
}

}  // namespace zkf
