#pragma once

#include <cstdint>

#include "aulo/core/Mutex.h"
#include "aulo/io/StreamInterface.h"

namespace aulo {
class FileInterface;
}

namespace aulo::vs {

class VSStreamCursor;

// A vehicle-sound package opened by its exact name through the engine's
// file system: the header is checked and the metadata area (the chunks
// before the audio) is held in memory, where the package reader walks it;
// the segments' audio is read from the file through cursors.
class VSStream : public StreamInterface {
public:
    static constexpr int kModeRead = 0;
    static constexpr int kModeCreate = 2;
    // The header's bytes, which the metadata area includes.
    static constexpr int32_t kHeaderSize = 24;

    VSStream(const char* path, int mode);
    ~VSStream() override;

    // Checks the magic and the version and loads the metadata area; false
    // for a damaged header or a metadata size beyond the file.
    bool ParseHeader();
    bool IsValid() const { return mValid; }

    // Reads over the metadata area; each fails (false, or 0 bytes) and
    // leaves the position when fewer bytes remain than asked.
    int32_t ReadBytes(void* buffer, int32_t count);
    bool ReadUInt32(uint32_t& value);
    bool ReadFloat(float& value);
    bool ReadTagAndSize(uint32_t& tag, uint32_t& size);
    // Origins: 0 absolute, 1 relative, 2 from the end (size - offset - 1).
    // True when the target is outside the area: the position is then at its
    // end, where every read fails.
    bool Seek(int64_t offset, int origin);
    int32_t GetPosition() const { return mPosition; }
    int32_t GetBytesLeft() const { return mMetaSize - mPosition; }

    // The version text and its rank: 0 for "0.0.1", 1 "0.0.2", 2 "0.0.3".
    const char* GetVersion() const { return mVersion; }
    int GetVersionRank() const { return mVersionRank; }
    // The base of the segments' data offsets: the metadata size.
    int32_t GetDataBase() const { return mMetaSize; }

    // A cursor over one segment's bytes, from memory when `buffered`; null
    // without metadata or memory. Give it back with DestroyCursor.
    VSStreamCursor* CreateNewCursor(int32_t offset, int32_t size, bool buffered);
    // A package has no cursor over all of its bytes.
    StreamCursorInterface* CreateNewCursor() override { return nullptr; }
    bool IsFileStream() const override { return true; }

    // Reads from the package file at an absolute offset, for the cursors;
    // the bytes read (0 without a file).
    int32_t ReadFileAt(int64_t offset, void* buffer, int32_t count);
    bool HasFile() const { return mFile != nullptr; }

private:
    void CloseFile();

    FileInterface* mFile = nullptr;
    bool mValid = false;
    int mMode;
    int32_t mMetaSize = 0;
    int32_t mPosition = 0;
    uint8_t* mMeta = nullptr;
    char mVersion[9] = {};
    int mVersionRank = -1;
    uint32_t mReserved = 0;
    // The cursors of the sounds share the one file.
    Mutex mFileMutex;
};

}  // namespace aulo::vs
