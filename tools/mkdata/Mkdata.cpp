/*
 * Builds little-endian byte buffers and moves whole files, JSON documents and number texts in and
 * out of the tool. Functions that append a 32-bit or text field first grow the buffer, then let
 * their At form fill the new bytes; the same At forms can later patch a field already in place,
 * but they never grow the buffer. JSON input passes from file bytes through text to the parser,
 * and failures along the way surface as a Failure carrying the path or the caller's label. No
 * state is kept between calls.
 */
#include "Mkdata.h"

#include <json/json.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace mkdata {

void PutU8(Bytes& out, uint8_t value)
{
    out.push_back(value);
}

void PutU16(Bytes& out, uint16_t value)
{
    // The low byte goes first whatever the host's byte order: 0x1234 is stored as 34 12.
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutS32(Bytes& out, int32_t value)
{
    out.resize(out.size() + 4);
    PutS32At(out, out.size() - 4, value);
}

void PutS64(Bytes& out, int64_t value)
{
    const auto bits = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
}

void PutF32(Bytes& out, float value)
{
    out.resize(out.size() + 4);
    PutF32At(out, out.size() - 4, value);
}

void PutF64(Bytes& out, double value)
{
    uint64_t bits;
    // Copies the bit pattern, since a numeric cast would round the value.
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
}

// The four bytes from `at` on must already exist; the index is not checked.
void PutS32At(Bytes& out, size_t at, int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

void PutF32At(Bytes& out, size_t at, float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    PutS32At(out, at, bits);
}

void PutText(Bytes& out, const std::string& text, uint32_t width, const std::string& what)
{
    out.resize(out.size() + width);
    PutTextAt(out, out.size() - width, text, width, what);
}

void PutTextAt(Bytes& out, size_t at, const std::string& text, uint32_t width, const std::string& what)
{
    // A text that fills the field exactly is accepted and then has no zero after it.
    if (text.size() > width) {
        throw Failure(what + ": \"" + text + "\" is longer than its " + std::to_string(width) + " bytes");
    }
    std::memcpy(out.data() + at, text.data(), text.size());
    // A patched field may hold earlier bytes, so the rest is cleared here and not left to the
    // resize.
    std::memset(out.data() + at + text.size(), 0, width - text.size());
}

Bytes ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Failure("cannot open " + path);
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadTextFile(const std::string& path)
{
    const Bytes bytes = ReadWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteWholeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the test below also catches a write that fails only
    // at the end.
    out.close();
    if (!out) {
        throw Failure("cannot write " + path);
    }
}

void WriteTextFile(const std::string& path, const std::string& text)
{
    WriteWholeFile(path, Bytes(text.begin(), text.end()));
}

void MakeDirectories(const std::string& path)
{
    std::error_code error;
    // A folder that exists already is no error.
    std::filesystem::create_directories(path, error);
    if (error) {
        throw Failure("cannot make the folder " + path + ": " + error.message());
    }
}

Json::Value ParseJson(const std::string& text, const std::string& what)
{
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // Without this a repeated key would silently replace the earlier value.
    builder["rejectDupKeys"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
        throw Failure(what + ": not JSON: " + errors);
    }
    return value;
}

Json::Value ReadJsonFile(const std::string& path)
{
    return ParseJson(ReadTextFile(path), path);
}

std::string WriteJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    // 17 significant digits bring any double back unchanged.
    builder["precision"] = 17;
    return Json::writeString(builder, value) + "\n";
}

int64_t ParseInteger(const std::string& text, const std::string& what)
{
    // strtoll reports overflow through errno but never clears it, so an old error would be
    // mistaken for one of this call.
    errno = 0;
    char* end = nullptr;
    // Decimal (a leading zero is no octal mark), or hexadecimal after "0x".
    const bool hex = text.rfind("0x", 0) == 0 || text.rfind("-0x", 0) == 0;
    const long long value = std::strtoll(text.c_str(), &end, hex ? 16 : 10);
    if (text.empty() || *end != '\0' || errno != 0) {
        throw Failure(what + ": \"" + text + "\" is not a whole number");
    }
    return value;
}

double ParseReal(const std::string& text, const std::string& what)
{
    // Read the "C" way: a decimal point whatever the user's locale.
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    // The number must reach the end of the text: "1.5" passes, "1.5x" stops at the x and is
    // refused.
    if (text.empty() || !in || in.peek() != std::char_traits<char>::eof() || !std::isfinite(value)) {
        throw Failure(what + ": \"" + text + "\" is not a number");
    }
    return value;
}

}  // namespace mkdata
