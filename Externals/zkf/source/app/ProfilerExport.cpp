/*
 * Supplies the profiler with four plain functions, one that walks the property store and three
 * that write a file through an opaque handle, which is a heap-allocated FileStream owned by the
 * caller until CloseFile.
 */
#include "zkf/app/ProfilerExport.h"

#include <new>
#include <string>

#include "zkf/app/Properties.h"
#include "zkf/debugger/Profiler.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/FsFlags.h"

namespace zkf {

namespace {

void ForEachProperty(void (*visit)(const char* name, const char* value, void* user), void* user)
{
    Properties* properties = Properties::GetInstance();
    if (!properties)
        return;
    for (const auto& entry : properties->GetMap()) {
        // Keeps the text alive during the call. The pointer dies with this iteration, so visit
        // must copy what it wants to keep.
        const std::string value = entry.second.ToText(false);
        visit(entry.first.c_str(), value.c_str(), user);
    }
}

void* OpenFile(const char* path)
{
    auto* stream = new (std::nothrow) FileStream();
    if (!stream)
        return nullptr;
    if (!stream->Open(path, FsFlag::Write | FsFlag::Truncate | FsFlag::Create | FsLocation::Home)) {
        // A failed open frees the stream here, so a null result leaves nothing to close.
        delete stream;
        return nullptr;
    }
    return stream;
}

void WriteFile(void* file, const char* data, uint32_t size)
{
    static_cast<FileStream*>(file)->Write(data, size);
}

void CloseFile(void* file)
{
    auto* stream = static_cast<FileStream*>(file);
    stream->Close();
    delete stream;
}

}  // namespace

void InstallProfilerExport()
{
    const debugger::ProfilerExportHooks hooks = {&ForEachProperty, &OpenFile, &WriteFile, &CloseFile};
    debugger::Profiler::SetExportHooks(&hooks);
}

}  // namespace zkf
