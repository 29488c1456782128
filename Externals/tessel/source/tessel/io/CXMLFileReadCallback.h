#pragma once

#include <utility>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/IReadFile.h"
#include "tessel/io/IXMLReadCallback.h"

namespace tessel::io {

// Feeds an XML reader from a read file, holding one reference to it.
class CXMLFileReadCallback : public IXMLReadCallback {
public:
    explicit CXMLFileReadCallback(boost::intrusive_ptr<IReadFile> file) : m_file(std::move(file)) {}

    s32 read(void* buffer, s32 sizeToRead) override
    {
        if (sizeToRead <= 0) {
            return 0;
        }
        return m_file->read(buffer, static_cast<u32>(sizeToRead));
    }
    s32 getSize() const override { return m_file->getSize(); }
    const char* getName() const override { return m_file->getFileName(); }

private:
    boost::intrusive_ptr<IReadFile> m_file;
};

}  // namespace tessel::io
