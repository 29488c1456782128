#include "zkf/core/StringUtils.h"

#include <locale.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

// The framework's own printf-style formatter. It follows the classic printf
// grammar with these house rules:
// - "%e", "%g", "%E", "%G" (and "%F", "%a", "%A", which still take their
//   double so later arguments stay in step) print fixed-point like "%f".
// - Floating values print with at most 9 fraction digits, rounded half up.
//   Magnitudes of 2^32 and above (and infinities, NaN) go through the run
//   time's formatter, which is exact there.
// - Integers honour 'hh' (8-bit), 'h' (16-bit) and 'l', 'll', 'z', 'j', 't'
//   (64-bit); pointers are 64-bit. 'L' selects a long double for floating
//   conversions and changes nothing for integers.
// - "%n" consumes its pointer and stores nothing, so a format that came from
//   outside can never write memory.
// - "%w" swallows the character after it; unknown conversions print nothing
//   and take no argument.

namespace zkf {

namespace {

enum Flags : unsigned {
    FLAG_LEFT = 1,
    FLAG_PLUS = 2,
    FLAG_SPACE = 4,
    FLAG_ALT = 8,  // accepted, no effect
    FLAG_ZERO = 16,
};

enum class Length { None, Char, Short, Long, LongDouble };

constexpr int kMaxIntegerDigits = 24;
constexpr int kDefaultFloatPrecision = 6;
constexpr int kMaxFloatPrecision = 9;
// Every finite double below this prints through the fast fixed path.
constexpr double kFixedFloatLimit = 4294967296.0;

constexpr uint64_t kPowersOfTen[kMaxFloatPrecision + 1] = {
    1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u, 1000000000u,
};

// Stores while there is room for the terminator; counts everything.
class Output {
public:
    Output(char* buffer, size_t capacity) : mBuffer(buffer), mCapacity(capacity) {}

    void Put(char c)
    {
        if (mStored + 1 < mCapacity) {
            mBuffer[mStored++] = c;
        }
        ++mTotal;
    }

    void Put(const char* s, size_t n)
    {
        const size_t room = mCapacity > mStored + 1 ? mCapacity - mStored - 1 : 0;
        const size_t stored = n < room ? n : room;
        if (stored > 0) {
            memcpy(mBuffer + mStored, s, stored);
            mStored += stored;
        }
        mTotal += n;
    }

    void Repeat(char c, int64_t n)
    {
        // Past the end of the buffer only the count moves.
        for (; n > 0 && mStored + 1 < mCapacity; --n) {
            mBuffer[mStored++] = c;
            ++mTotal;
        }
        if (n > 0) {
            mTotal += uint64_t(n);
        }
    }

    int Finish()
    {
        if (mCapacity > 0) {
            mBuffer[mStored] = '\0';
        }
        return mTotal > uint64_t(INT_MAX) ? INT_MAX : int(mTotal);
    }

private:
    char* mBuffer;
    size_t mCapacity;
    size_t mStored = 0;
    uint64_t mTotal = 0;
};

struct Spec {
    unsigned flags = 0;
    int width = 0;
    int precision = -1;  // -1: none given
    Length length = Length::None;
};

// Writes sign, zero padding and body into the field of spec.width.
void EmitField(Output& out, const Spec& spec, char sign, const char* body, int bodyLength, int leadingZeros,
               bool zeroPadAllowed)
{
    int64_t length = int64_t(bodyLength) + leadingZeros + (sign ? 1 : 0);
    int64_t pad = spec.width > length ? spec.width - length : 0;
    if (spec.flags & FLAG_LEFT) {
        if (sign) {
            out.Put(sign);
        }
        out.Repeat('0', leadingZeros);
        out.Put(body, size_t(bodyLength));
        out.Repeat(' ', pad);
        return;
    }
    if ((spec.flags & FLAG_ZERO) && zeroPadAllowed) {
        if (sign) {
            out.Put(sign);
        }
        out.Repeat('0', pad + leadingZeros);
        out.Put(body, size_t(bodyLength));
        return;
    }
    out.Repeat(' ', pad);
    if (sign) {
        out.Put(sign);
    }
    out.Repeat('0', leadingZeros);
    out.Put(body, size_t(bodyLength));
}

char PositiveSign(unsigned flags)
{
    if (flags & FLAG_PLUS) {
        return '+';
    }
    if (flags & FLAG_SPACE) {
        return ' ';
    }
    return 0;
}

// Digits of value in Base, written backwards from end; returns the count.
// The base is a constant so the divisions become multiplications.
template <unsigned Base>
int Digits(uint64_t value, char* end, bool upper)
{
    const char* digitSet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = end;
    do {
        *--p = digitSet[value % Base];
        value /= Base;
    } while (value != 0);
    return int(end - p);
}

void EmitInteger(Output& out, const Spec& spec, uint64_t magnitude, bool negative, bool isSigned, unsigned base,
                 bool upper)
{
    char digits[kMaxIntegerDigits];
    char* end = digits + kMaxIntegerDigits;
    int count;
    switch (base) {
    case 8:
        count = Digits<8>(magnitude, end, false);
        break;
    case 16:
        count = Digits<16>(magnitude, end, upper);
        break;
    default:
        count = Digits<10>(magnitude, end, false);
        break;
    }

    int precision = spec.precision > kMaxIntegerDigits ? kMaxIntegerDigits : spec.precision;
    int leadingZeros = precision > count ? precision - count : 0;
    char sign = 0;
    if (isSigned) {
        sign = negative ? '-' : PositiveSign(spec.flags);
    }
    EmitField(out, spec, sign, digits + kMaxIntegerDigits - count, count, leadingZeros, true);
}

void EmitString(Output& out, const Spec& spec, const char* s)
{
    if (s == nullptr) {
        s = "<NULL>";
    }
    size_t limit = spec.precision >= 0 ? size_t(spec.precision) : SIZE_MAX;
    size_t length = 0;
    while (length < limit && s[length] != '\0') {
        ++length;
    }
    int64_t pad = int64_t(spec.width) > int64_t(length) ? int64_t(spec.width) - int64_t(length) : 0;
    if (!(spec.flags & FLAG_LEFT)) {
        out.Repeat(' ', pad);
    }
    out.Put(s, length);
    if (spec.flags & FLAG_LEFT) {
        out.Repeat(' ', pad);
    }
}

// The value as mantissa * 2^exponent, the mantissa an integer.
void Decompose(double value, uint64_t& mantissa, int& exponent)
{
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    const int biased = int(bits >> 52) & 0x7ff;
    mantissa = bits & ((uint64_t(1) << 52) - 1);
    if (biased == 0) {
        exponent = -1074;
        return;
    }
    mantissa |= uint64_t(1) << 52;
    exponent = biased - 1075;
}

void Decompose(long double value, uint64_t& mantissa, int& exponent)
{
    // Every long double here has at most 64 significant bits.
    int binaryExponent = 0;
    const long double normalised = std::frexp(value, &binaryExponent);
    mantissa = uint64_t(std::ldexp(normalised, 64));
    exponent = binaryExponent - 64;
}

// Splits a finite magnitude below 2^32 into its integer part and its fraction
// times scale, rounded half up. Rounding works on the exact binary value:
// forming the product in floating point rounds it first, and values just
// below a tie (2.62635 is stored as 2.626349999...) would round up.
// `fraction` may come out equal to `scale`; the caller carries it.
template <typename Float>
void SplitFixed(Float magnitude, uint64_t scale, uint64_t& integer, uint64_t& fraction)
{
    uint64_t mantissa;
    int exponent;
    Decompose(magnitude, mantissa, exponent);
    if (exponent >= 0) {
        integer = mantissa << exponent;
        fraction = 0;
        return;
    }
    const int shift = -exponent;
    integer = shift < 64 ? mantissa >> shift : 0;
    const uint64_t fractionBits = shift < 64 ? mantissa & ((uint64_t(1) << shift) - 1) : mantissa;
    // fractionBits * scale stays below 2^94; at shifts of 100 and more the
    // scaled fraction is far below one half.
    if (shift >= 100) {
        fraction = 0;
        return;
    }
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    fraction = uint64_t((static_cast<unsigned __int128>(fractionBits) * scale + half) >> shift);
}

// Float is double or long double; the fixed path splits the exact value of
// that type.
// Kept out of line: its text buffer would otherwise weigh on every call.
template <typename Float>
__attribute__((noinline)) void EmitFloat(Output& out, const Spec& spec, Float value)
{
    int precision = spec.precision < 0 ? kDefaultFloatPrecision : spec.precision;
    if (precision > kMaxFloatPrecision) {
        precision = kMaxFloatPrecision;
    }
    char sign = std::signbit(value) && value != 0 ? '-' : PositiveSign(spec.flags);
    Float magnitude = std::fabs(value);

    // Large enough for the fixed text of the largest value of the type
    // (about 310 digits for a double, 4940 for a long double).
    char body[sizeof(Float) == sizeof(double) ? 400 : 5000];
    int bodyLength = 0;
    bool finite = std::isfinite(magnitude);
    if (finite && magnitude < Float(kFixedFloatLimit)) {
        const uint64_t scale = kPowersOfTen[precision];
        uint64_t integer;
        uint64_t fraction;
        SplitFixed(magnitude, scale, integer, fraction);
        if (fraction >= scale) {
            integer += 1;
            fraction -= scale;
        }
        char digits[24];
        int count = Digits<10>(integer, digits + sizeof(digits), false);
        for (int i = 0; i < count; ++i) {
            body[bodyLength++] = digits[sizeof(digits) - count + i];
        }
        if (precision > 0) {
            body[bodyLength++] = '.';
            count = Digits<10>(fraction, digits + sizeof(digits), false);
            for (int i = count; i < precision; ++i) {
                body[bodyLength++] = '0';
            }
            for (int i = 0; i < count; ++i) {
                body[bodyLength++] = digits[sizeof(digits) - count + i];
            }
        }
    } else {
        // The run time's decimal point follows the process locale; numbers
        // are always written in the "C" locale.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
        const locale_t previous = uselocale(cLocale);
        int n = snprintf(body, sizeof(body), "%.*Lf", precision, (long double)magnitude);
        uselocale(previous);
        bodyLength = n < 0 ? 0 : (n >= int(sizeof(body)) ? int(sizeof(body)) - 1 : n);
    }
    EmitField(out, spec, sign, body, bodyLength, 0, finite);
}

// Reads the integer argument of the conversion at its declared width.
uint64_t TakeUnsigned(const Spec& spec, va_list& args)
{
    switch (spec.length) {
    case Length::Char:
        return uint8_t(va_arg(args, unsigned));
    case Length::Short:
        return uint16_t(va_arg(args, unsigned));
    case Length::Long:
        return va_arg(args, unsigned long long);
    default:
        return va_arg(args, unsigned);
    }
}

int64_t TakeSigned(const Spec& spec, va_list& args)
{
    switch (spec.length) {
    case Length::Char:
        return int8_t(va_arg(args, int));
    case Length::Short:
        return int16_t(va_arg(args, int));
    case Length::Long:
        return va_arg(args, long long);
    default:
        return va_arg(args, int);
    }
}

}  // namespace

int FormatStringV(char* buffer, size_t capacity, const char* format, va_list argsIn)
{
    if (buffer == nullptr) {
        capacity = 0;
    }
    if (capacity > 0) {
        buffer[0] = '\0';
    }
    Output out(buffer, capacity);
    if (format == nullptr) {
        return out.Finish();
    }
    // A copy, so that the helpers can take it by reference on every ABI.
    va_list args;
    va_copy(args, argsIn);

    const char* p = format;
    while (*p != '\0') {
        if (*p != '%') {
            out.Put(*p++);
            continue;
        }
        ++p;
        Spec spec;
        for (;; ++p) {
            if (*p == '-') {
                spec.flags |= FLAG_LEFT;
            } else if (*p == '+') {
                spec.flags |= FLAG_PLUS;
            } else if (*p == ' ') {
                spec.flags |= FLAG_SPACE;
            } else if (*p == '#') {
                spec.flags |= FLAG_ALT;
            } else if (*p == '0') {
                spec.flags |= FLAG_ZERO;
            } else {
                break;
            }
        }
        if (*p == '*') {
            int width = va_arg(args, int);
            // As in C, a negative width from the argument list left-justifies.
            if (width < 0) {
                spec.flags |= FLAG_LEFT;
                width = width == INT_MIN ? INT_MAX : -width;
            }
            spec.width = width;
            ++p;
        } else {
            for (; *p >= '0' && *p <= '9'; ++p) {
                spec.width = spec.width > (INT_MAX - 9) / 10 ? INT_MAX : spec.width * 10 + (*p - '0');
            }
        }
        if (*p == '.') {
            ++p;
            spec.precision = 0;
            if (*p == '*') {
                int precision = va_arg(args, int);
                // As in C, a negative precision counts as none.
                spec.precision = precision < 0 ? -1 : precision;
                ++p;
            } else {
                for (; *p >= '0' && *p <= '9'; ++p) {
                    spec.precision = spec.precision > (INT_MAX - 9) / 10 ? INT_MAX : spec.precision * 10 + (*p - '0');
                }
            }
        }
        switch (*p) {
        case 'h':
            ++p;
            spec.length = Length::Short;
            if (*p == 'h') {
                ++p;
                spec.length = Length::Char;
            }
            break;
        case 'l':
            ++p;
            spec.length = Length::Long;
            if (*p == 'l') {
                ++p;
            }
            break;
        case 'z':
        case 'j':
        case 't':
            ++p;
            spec.length = Length::Long;
            break;
        case 'L':
            ++p;
            spec.length = Length::LongDouble;
            break;
        default:
            break;
        }

        const char conversion = *p;
        if (conversion == '\0') {
            break;
        }
        ++p;
        switch (conversion) {
        case '%':
            out.Put('%');
            break;
        case 'c':
            out.Put(char(va_arg(args, int)));
            break;
        case 'd':
        case 'i': {
            int64_t value = TakeSigned(spec, args);
            uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
            EmitInteger(out, spec, magnitude, value < 0, true, 10, false);
            break;
        }
        case 'u':
            EmitInteger(out, spec, TakeUnsigned(spec, args), false, false, 10, false);
            break;
        case 'o':
            EmitInteger(out, spec, TakeUnsigned(spec, args), false, false, 8, false);
            break;
        case 'x':
        case 'X':
            EmitInteger(out, spec, TakeUnsigned(spec, args), false, false, 16, conversion == 'X');
            break;
        case 'p':
            EmitInteger(out, spec, uint64_t(uintptr_t(va_arg(args, void*))), false, false, 16, false);
            break;
        case 's':
            EmitString(out, spec, va_arg(args, const char*));
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (spec.length == Length::LongDouble) {
                EmitFloat<long double>(out, spec, va_arg(args, long double));
            } else {
                EmitFloat<double>(out, spec, va_arg(args, double));
            }
            break;
        case 'n':
            // Consumed, never written through.
            (void)va_arg(args, void*);
            break;
        case 'w':
            if (*p != '\0') {
                ++p;
            }
            break;
        default:
            break;
        }
    }
    va_end(args);
    return out.Finish();
}

int FormatString(char* buffer, size_t capacity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int length = FormatStringV(buffer, capacity, format, args);
    va_end(args);
    return length;
}

}  // namespace zkf
