#pragma once

#include <cstddef>
#include <cstdint>

namespace savegamelib::platform {

// The file calls of the container files. Descriptors are plain integers,
// -1 when none.

// Created (0600) or truncated for writing.
int CreateFile(const char* path);
int OpenForReading(const char* path);
// The file's size; -1 when it cannot be had.
int64_t FileSize(int file);
// All `count` bytes or false.
bool WriteAll(int file, const void* bytes, size_t count);
// All `count` bytes at the offset or false.
bool ReadAt(int file, void* bytes, size_t count, uint64_t offset);
// The bytes written so far reach the disk.
bool SyncFile(int file);
void CloseFile(int file);
bool RemoveFile(const char* path);
// A second name for an existing file; false when there is none.
bool LinkFile(const char* existing, const char* added);
// Replaces `to` atomically.
bool RenameFile(const char* from, const char* to);
bool FileExists(const char* path);

}  // namespace savegamelib::platform
