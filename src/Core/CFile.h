#pragma once

#include <cstdio>

#include "Core/CResource.h"

// A save file over the C library's streams. Its position counts the bytes
// skipped, read or written since it was opened or rewound; reads and writes
// answer (and count) the bytes actually moved, so that a cut file is seen.
class CFile : public CResource {
public:
    // A file opened for reading ("rb"), or null. `location` and `flag` as in
    // DiskUtils::ResolvePath.
    static CFile* OpenForRead(const char* name, int location, int flag);
    // A file created or truncated for reading and writing ("wb+"), or null;
    // a failure prints " couldn't open <path>" through the trace line.
    static CFile* OpenForWrite(const char* name, int location, int flag);

    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // A count of 0 or less skips nothing and answers 0.
    int Skip(int count) override;
    int Rewind() override;
    int GetPosition() override { return m_position; }
    int Read(void* buffer, int count) override;
    // Reads the whole file into `buffer` (GetSize bytes); answers the bytes read.
    virtual int ReadAll(void* buffer);
    // False when the stream was open and closing it failed (its last bytes
    // may not be written).
    virtual bool Close();

    // Bytes written, at most `count`.
    int Write(const void* data, int count);
    // The file's length in bytes (-1 when it cannot be told); the stream is
    // left at its start.
    long GetSize();
    // Flushes the stream and has the system put it on the disk.
    bool Sync();

private:
    explicit CFile(std::FILE* stream) : m_stream(stream) {}

    std::FILE* m_stream;
    int m_position = 0;
};
