#include "platform/locale_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace vantrel::locale_text {

namespace {

class Converter {
public:
    explicit Converter(const std::string& to) : cd_(::iconv_open(to.c_str(), "UTF-8")) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::system_error(errno, std::generic_category(), "no conversion from UTF-8 to " + to);
    }
    ~Converter() { ::iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// What stands at the start of `rest`: "U+XXXX" for a UTF-8 character, or the
// first byte when it begins none.
std::string describe_at(std::string_view rest) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(rest[i]); };
    char buf[32];
    if (rest.empty()) return "the end of the text";
    const unsigned char lead = byte(0);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    bool whole = length != 0 && length <= rest.size();
    for (size_t i = 1; whole && i < length; ++i) whole = (byte(i) & 0xC0) == 0x80;
    if (!whole) {
        std::snprintf(buf, sizeof buf, "the byte 0x%02X", lead);
        return buf;
    }
    unsigned long code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) code = (code << 6) | (byte(i) & 0x3F);
    std::snprintf(buf, sizeof buf, "the character U+%04lX", code);
    return buf;
}

}  // namespace

std::string charset() {
    const char* name = ::nl_langinfo(CODESET);
    return name && *name ? name : "ANSI_X3.4-1968";
}

std::string encode(std::string_view utf8, const std::string& to_charset) {
    Converter converter(to_charset);
    std::string out(utf8.size() + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    size_t used = 0;
    // A last call with no input ends a stateful encoding's shift sequence.
    bool flushing = false;
    while (true) {
        char* dst = out.data() + used;
        size_t out_left = out.size() - used;
        size_t rc = flushing ? ::iconv(converter.get(), nullptr, nullptr, &dst, &out_left)
                             : ::iconv(converter.get(), &in, &in_left, &dst, &out_left);
        used = out.size() - out_left;
        if (rc != static_cast<size_t>(-1)) {
            if (flushing) break;
            flushing = true;
            continue;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        const std::string_view rest = utf8.substr(utf8.size() - in_left);
        throw EncodeError("'" + to_charset + "' cannot represent " + describe_at(rest));
    }
    out.resize(used);
    return out;
}

}  // namespace vantrel::locale_text
