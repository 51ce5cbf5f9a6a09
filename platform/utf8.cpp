/*
 * Checks and counts UTF-8 byte by byte without decoding it. The counter does no validation, so its
 * result is the number of code points only for text that isValidUtf8() accepts.
 */
#include "platform/utf8.h"

namespace varnix::platform {

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    while (i < n) {
        const unsigned char lead = byteAt(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;  // allowed range of the second byte
        unsigned char high = 0xBF;
        // 0xC0 and 0xC1 are left out because they could only encode values below 0x80, which fit
        // in one byte.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        // Must come before the bytes after the lead are read, or a sequence cut off at the end
        // would be read past the text.
        if (i + length > n) {
            return false;
        }
        // Only the second byte has a narrowed range: E0 80 80 fails because 80 is below A0, and ED
        // A0 80, which would be U+D800, because A0 is above 9F.
        if (byteAt(i + 1) < low || byteAt(i + 1) > high) {
            return false;
        }
        for (std::size_t k = 2; k < length; ++k) {
            if (byteAt(i + k) < 0x80 || byteAt(i + k) > 0xBF) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

std::size_t utf8CodePointCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        // Continuation bytes have the form 10xxxxxx and are skipped, so C3 A9 counts once.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

}  // namespace varnix::platform
