#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/io/IXMLWriter.h"

namespace tessel::io {

class IWriteFile;

// The XML writer over a write file. With a null file every call does nothing.
// Wide characters above U+FFFF are written as surrogate pairs, and values
// that are not characters at all as U+FFFD. Used by one thread at a time.
class CXMLWriter : public IXMLWriter {
public:
    explicit CXMLWriter(boost::intrusive_ptr<IWriteFile> file);
    ~CXMLWriter() override;

    CXMLWriter(const CXMLWriter&) = delete;
    CXMLWriter& operator=(const CXMLWriter&) = delete;

    void writeXMLHeader() override;
    void writeElement(const wchar_t* name, bool empty, const std::vector<std::wstring>& names,
                      const std::vector<std::wstring>& values) override;
    void writeElement(const wchar_t* name, bool empty = false, const wchar_t* attr1Name = nullptr,
                      const wchar_t* attr1Value = nullptr, const wchar_t* attr2Name = nullptr,
                      const wchar_t* attr2Value = nullptr, const wchar_t* attr3Name = nullptr,
                      const wchar_t* attr3Value = nullptr, const wchar_t* attr4Name = nullptr,
                      const wchar_t* attr4Value = nullptr, const wchar_t* attr5Name = nullptr,
                      const wchar_t* attr5Value = nullptr) override;
    void writeComment(const wchar_t* comment) override;
    void writeClosingTag(const wchar_t* name) override;
    void writeText(const wchar_t* text) override;
    void writeLineBreak() override;

private:
    void beginOpeningTag(const wchar_t* name);
    void writeAttribute(const wchar_t* name, const wchar_t* value);
    void endOpeningTag(bool empty);
    void writeIndentation();
    // Append `text` as it is, or escaped, to the pending units.
    void writeRaw(const wchar_t* text);
    void writeEscaped(const wchar_t* text);
    // The writer's own markup: ASCII of a length known where it is written.
    template <std::size_t N>
    void writeMarkup(const wchar_t (&text)[N])
    {
        u16* out = reserveUnits(N - 1);
        for (std::size_t i = 0; i + 1 < N; ++i) {
            out[i] = static_cast<u16>(text[i]);
        }
        m_used += N - 1;
    }
    // Room for `count` more pending units, written through the pointer
    // answered; m_used is then moved past the units written.
    u16* reserveUnits(std::size_t count)
    {
        if (m_capacity - m_used < count) {
            growUnits(count);
        }
        return m_units.get() + m_used;
    }
    void growUnits(std::size_t count);
    // Hands the pending units to the file when the document is back at the
    // top level or enough has gathered (`force`: always).
    void commit(bool force = false);

    boost::intrusive_ptr<IWriteFile> m_file;
    s32 m_depth = 0;
    bool m_textWritten = false;
    // Units not yet written. Pieces of markup gather here so that the file
    // sees a few large writes instead of one per piece; everything is written
    // whenever the depth returns to 0, so a finished document is always in
    // the file, and at the latest when the writer goes. A plain array: a
    // piece is written unit by unit into room made once for the whole piece.
    std::unique_ptr<u16[]> m_units;
    std::size_t m_used = 0;
    std::size_t m_capacity = 0;
};

}  // namespace tessel::io
