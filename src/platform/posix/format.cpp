// wsprintfA for the conversions the library uses: %s, %i, %d, %u, %c and %%.
// Like Windows, the output (its zero included) never exceeds 1024 bytes.
#include <stdarg.h>
#include <string.h>

#include "win32_posix.h"

namespace {

constexpr int kBufferLimit = 1024;

// Collects the text in the caller's buffer. Characters past the limit are dropped silently, while
// the format and its arguments are still read to the end.
class Output {
  public:
    explicit Output(char *buffer) : buffer_(buffer) {}
    void put(char c) {
        // Stops at 1,023 characters, so that finish always has room for the zero.
        if (length_ < kBufferLimit - 1) buffer_[length_++] = c;
    }
    void put(const char *text) {
        while (*text != '\0') put(*text++);
    }
    void putUnsigned(unsigned long long value) {
        // Digits come out lowest first and are put in reverse: 305 is stored as 5, 0, 3. The
        // largest 64-bit value has 20 digits, so 24 places are enough.
        char digits[24];
        int count = 0;
        // Runs at least once, so that zero prints as 0.
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0) put(digits[--count]);
    }
    int finish() {
        buffer_[length_] = '\0';
        return length_;
    }

  private:
    char *buffer_;
    int length_ = 0;
};

}  // namespace

extern "C" int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
    if (buffer == nullptr || format == nullptr) return 0;
    Output out(buffer);
    va_list args;
    va_start(args, format);
    for (const char *f = format; *f != '\0'; ++f) {
        if (*f != '%') {
            out.put(*f);
            continue;
        }
        ++f;
        if (*f == 'l') ++f;  // long is int on Windows
        switch (*f) {
            case 's': {
                const char *text = va_arg(args, const char *);
                out.put(text != nullptr ? text : "(null)");
                break;
            }
            case 'd':
            case 'i': {
                // Widened before the sign is turned, since -2147483648 has no positive counterpart
                // in an int.
                const long long value = va_arg(args, int);
                if (value < 0) out.put('-');
                out.putUnsigned(static_cast<unsigned long long>(value < 0 ? -value : value));
                break;
            }
            case 'u':
                out.putUnsigned(va_arg(args, unsigned int));
                break;
            case 'c':
                out.put(static_cast<char>(va_arg(args, int)));
                break;
            case '%':
                out.put('%');
                break;
            case '\0':
                // Steps back onto the percent sign, so that the loop's own step lands on the
                // terminator and not past it.
                --f;
                break;  // a lone % at the end prints nothing
            default:
                // Takes no argument, so %5d prints 5d and leaves its number to the next
                // conversion.
                out.put(*f);
                break;  // unknown conversion: the letter itself
        }
    }
    va_end(args);
    return out.finish();
}
