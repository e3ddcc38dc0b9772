/*
 * Converts text between UTF-8 and the locale's character set with iconv. Each encode or decode
 * call owns one Converter, whose iconv descriptor lives only for that call. encode grows one
 * output buffer and stops at the first character the target cannot hold, while decode converts in
 * fixed chunks and puts U+FFFD in place of unreadable bytes. The file-name helpers pass text
 * through unchanged whenever system_charset is UTF-8, which includes the plain ASCII locales.
 */
#include "platform/locale_text.h"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>

#include "support/utf8.h"

namespace vantrel::locale_text {

namespace {

class Converter {
public:
    Converter(const std::string& to, const std::string& from) : cd_(::iconv_open(to.c_str(), from.c_str())) {
        // iconv_open reports failure as (iconv_t)-1 rather than null, with errno telling why.
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::system_error(errno, std::generic_category(), "no conversion from " + from + " to " + to);
    }
    ~Converter() { ::iconv_close(cd_); }
    // A copy would close the same iconv descriptor twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// What stands at the start of `rest`: "U+XXXX" for a UTF-8 character, or the
// first byte when it begins none.
std::string describe_at(std::string_view rest) {
    char buf[32];
    if (rest.empty()) return "the end of the text";
    if (const std::optional<Utf8Char> c = utf8_char_at(rest, 0)) {
        std::snprintf(buf, sizeof buf, "the character U+%04lX", static_cast<unsigned long>(c->code));
    } else {
        std::snprintf(buf, sizeof buf, "the byte 0x%02X", static_cast<unsigned>(static_cast<unsigned char>(rest[0])));
    }
    return buf;
}

// Accepts only these two spellings, in any case.
bool is_utf8(const std::string& name) { return ::strcasecmp(name.c_str(), "UTF-8") == 0 || ::strcasecmp(name.c_str(), "UTF8") == 0; }

// The names C libraries give the 7-bit set.
bool is_plain_ascii(const std::string& name) {
    for (const char* ascii : {"ANSI_X3.4-1968", "ASCII", "US-ASCII", "646"})
        if (::strcasecmp(name.c_str(), ascii) == 0) return true;
    return false;
}

}  // namespace

std::string charset() {
    const char* name = ::nl_langinfo(CODESET);
    // An empty or null answer falls back to the ASCII name, which system_charset then turns into
    // UTF-8.
    return name && *name ? name : "ANSI_X3.4-1968";
}

std::string system_charset() {
    const std::string name = charset();
    return is_plain_ascii(name) ? "UTF-8" : name;
}

std::string encode(std::string_view utf8, const std::string& to_charset) {
    Converter converter(to_charset, "UTF-8");
    // Starts at the input size plus 16 bytes of slack, and E2BIG doubles it: 10 input bytes give
    // 26, then 52.
    std::string out(utf8.size() + 16, '\0');
    // iconv takes char** but does not write the input; the cast only fits the type.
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
        // used is recomputed from what room is left, so bytes written before a resize are kept;
        // dst is rebuilt from used on the next pass.
        used = out.size() - out_left;
        if (rc != static_cast<size_t>(-1)) {
            // The first success means all input is consumed, and one more call then flushes; the
            // second success ends the loop.
            if (flushing) break;
            flushing = true;
            continue;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // in_left counts unconsumed bytes, so rest starts at the character iconv stopped on; an
        // input cut short at the end is described by its first byte.
        const std::string_view rest = utf8.substr(utf8.size() - in_left);
        throw EncodeError("'" + to_charset + "' cannot represent " + describe_at(rest));
    }
    out.resize(used);
    return out;
}

std::string file_name_for_system(std::string_view utf8) {
    const std::string set = system_charset();
    if (is_utf8(set)) return std::string(utf8);
    return encode(utf8, set);
}

std::string file_name_text(std::string_view native) {
    const std::string set = system_charset();
    if (is_utf8(set)) return std::string(native);
    return decode(native, set);
}

std::string decode(std::string_view bytes, const std::string& from_charset) {
    Converter converter("UTF-8", from_charset);
    std::string out;
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    char buf[256];
    while (in_left > 0) {
        char* dst = buf;
        size_t out_left = sizeof buf;
        const size_t rc = ::iconv(converter.get(), &in, &in_left, &dst, &out_left);
        out.append(buf, static_cast<size_t>(dst - buf));
        // E2BIG only means buf is full after it was appended, so the loop drains the rest; a
        // success with input left also continues.
        if (rc != static_cast<size_t>(-1) || errno == E2BIG) continue;
        // A byte the set cannot read, or a character cut short at the end.
        out += "\xEF\xBF\xBD";
        // Skips one byte and resets the conversion state, so the next call starts clean at the
        // following byte.
        ++in;
        --in_left;
        ::iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

}  // namespace vantrel::locale_text
