/*
 * Reads a file through a stream, either at once or in the background. The constructor keeps the
 * stream only if it opens, so a null stream marks a closed file, on which reads give 0 and seeks
 * and background requests give false. A background read carries a pooled record from readAsync to
 * onStreamReadDone, which runs the caller's callback and returns the record. The record holds a
 * bare pointer to the file, so the destructor waits for pending reads before it closes the stream.
 */
#include "tessel/io/CStreamReadFile.h"

#include "CReadRequestPool.h"
#include "tessel/io/openFileStream.h"
#include "zkf/io/FileStream.h"
#include "zkf/io/FsFlags.h"

namespace tessel::io {

namespace {

// Runs on the file-reading thread. `result` is -1 when fewer bytes than asked
// for arrived.
void onStreamReadDone(int32_t result, zkf::Stream* /*stream*/, void* user)
{
    SReadRequest* request = static_cast<SReadRequest*>(user);
    // The callback's second argument is true when the read fell short: 100 bytes asked for and a
    // result of -1 gives true. The record is released last because release clears the fields
    // passed here.
    if (request->callback) {
        request->callback(result, result != static_cast<s32>(request->size), request->file, request->userData);
    }
    CReadRequestPool::instance().release(request);
}

}  // namespace

CStreamReadFile::CStreamReadFile(const char* path) : m_path(path ? path : ""), m_name(m_path)
{
    auto stream = std::make_unique<zkf::FileStream>();
    if (openFileStream(*stream, path, zkf::FsLocation::Data | zkf::FsFlag::Read, true)) {
        m_stream = std::move(stream);
    }
}

CStreamReadFile::~CStreamReadFile()
{
    if (m_stream) {
        m_stream->WaitAsync(-1);
        m_stream->Close();
    }
}

s32 CStreamReadFile::read(void* buffer, u32 sizeToRead)
{
    if (!m_stream) {
        return 0;
    }
    const s32 read = m_stream->Read(buffer, sizeToRead);
    // A negative result from the stream is reported as 0 bytes, so callers cannot tell an error
    // from the end of the file.
    return read > 0 ? read : 0;
}

bool CStreamReadFile::readAsync(void* buffer, u32 sizeToRead, s32 offset, ReadAsyncCallback callback, void* userData)
{
    if (!m_stream || offset < 0) {
        return false;
    }
    SReadRequest* request = CReadRequestPool::instance().acquire();
    if (!request) {
        return false;
    }
    // The record must be complete before the read is started, as it may finish on the other thread
    // before ReadASync returns.
    request->file = this;
    request->callback = callback;
    request->userData = userData;
    request->offset = offset;
    request->size = sizeToRead;
    request->buffer = buffer;
    if (!m_stream->ReadASync(buffer, sizeToRead, static_cast<u32>(offset), &onStreamReadDone, request)) {
        CReadRequestPool::instance().release(request);
        return false;
    }
    return true;
}

bool CStreamReadFile::readAsync(void* buffer, u32 sizeToRead, ReadAsyncCallback callback, void* userData)
{
    // The position is taken now, so a later seek does not change where this read starts.
    return readAsync(buffer, sizeToRead, getPos(), callback, userData);
}

bool CStreamReadFile::seek(s32 finalPos, bool relativeMovement)
{
    if (!m_stream) {
        return false;
    }
    m_stream->Seek(finalPos, relativeMovement ? zkf::Stream::SeekCurrent : zkf::Stream::SeekBegin);
    return true;
}

boost::intrusive_ptr<IReadFile> CStreamReadFile::clone(bool keepPosition)
{
    // The copy opens the path again and so has a position of its own. It uses m_path, so a name
    // given by setFileName is not carried over.
    boost::intrusive_ptr<CStreamReadFile> copy(new CStreamReadFile(m_path.c_str()));
    if (!copy->isOpen()) {
        return nullptr;
    }
    if (keepPosition) {
        copy->seek(getPos(), false);
    }
    return copy;
}

s32 CStreamReadFile::getSize() const
{
    return m_stream ? static_cast<s32>(m_stream->GetSize()) : 0;
}

s32 CStreamReadFile::getPos() const
{
    return m_stream ? static_cast<s32>(m_stream->Tell()) : 0;
}

void CStreamReadFile::setFileName(const char* name)
{
    m_name.assign(name ? name : "");
}

const char* CStreamReadFile::getFullPath() const
{
    return m_stream ? m_stream->GetPath() : "";
}

const void* CStreamReadFile::getData(s32* position) const
{
    if (position) {
        *position = getPos();
    }
    return nullptr;
}

boost::intrusive_ptr<IReadFile> createReadFile(const char* path)
{
    boost::intrusive_ptr<CStreamReadFile> file(new CStreamReadFile(path));
    if (!file->isOpen()) {
        return nullptr;
    }
    return file;
}

}  // namespace tessel::io
