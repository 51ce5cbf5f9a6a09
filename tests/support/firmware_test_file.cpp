/*
 * Builds the bytes of a firmware image in memory, from the inside out. makePlainFirmware puts each
 * part's header from makePartHeader in front of that part's data, and encipherFirmware then XORs
 * the joined result with the key from makeDecryptionKey. The functions share no state, so equal
 * arguments under the same pass phrase give equal bytes.
 */
#include "tests/support/firmware_test_file.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include "device/crc.h"
#include "varnix/compiled_settings.h"

namespace varnix::testsupport {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("not a hex digit");
}

}  // namespace

// The seed alters only the low byte of the starting state. Output comes from the top byte because
// the low bits of such a generator repeat after short cycles. A longer request with the same seed
// begins with the shorter one's bytes.
FwBytes patternBytes(std::size_t count, std::uint8_t seed) {
    FwBytes out(count);
    std::uint32_t x = 0x9E3779B9U ^ seed;
    for (std::size_t i = 0; i < count; ++i) {
        x = x * 1664525U + 1013904223U;
        out[i] = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

FwBytes makePartHeader(const TestFirmwarePart& part) {
    FwBytes header(1024);
    for (std::size_t i = 0; i < 64; ++i) header[i] = static_cast<std::uint8_t>(0xA0 + i);
    for (std::size_t i = 74; i < 1024; ++i) header[i] = static_cast<std::uint8_t>(i * 7);
    // An override changes only this field; the data and its CRC stay as they are. The size is
    // stored low byte first, so 1500 (0x05DC) becomes DC 05 00 00.
    const std::uint32_t size = part.dataSizeField.value_or(static_cast<std::uint32_t>(part.data.size()));
    header[64] = static_cast<std::uint8_t>(size);
    header[65] = static_cast<std::uint8_t>(size >> 8);
    header[66] = static_cast<std::uint8_t>(size >> 16);
    header[67] = static_cast<std::uint8_t>(size >> 24);
    header[68] = part.version[0];
    header[69] = part.version[1];
    std::uint16_t crc = Crc::calc(part.data);
    // Flips one bit in each CRC byte, so both stored bytes are wrong.
    if (part.spoilCrc) crc = static_cast<std::uint16_t>(crc ^ 0x0101);
    header[70] = static_cast<std::uint8_t>(crc & 0xFF);
    header[71] = static_cast<std::uint8_t>(crc >> 8);
    header[72] = part.targetDevice;
    header[73] = part.targetArea;
    return header;
}

FwBytes makePlainFirmware(const std::vector<TestFirmwarePart>& parts) {
    FwBytes out;
    for (const auto& part : parts) {
        const FwBytes header = makePartHeader(part);
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), part.data.begin(), part.data.end());
    }
    return out;
}

FwBytes makeDecryptionKey(const std::string& decodeKeyHex) {
    if (decodeKeyHex.size() != 64) throw std::invalid_argument("decode key must have 64 hex digits");
    const std::string_view pass = settings::firmwarePassPhrase;
    FwBytes key(32);
    for (std::size_t i = 0; i < 32; ++i) {
        const int value = hexValue(decodeKeyHex[2 * i]) * 16 + hexValue(decodeKeyHex[2 * i + 1]);
        // Two hex digits give one byte, so "0F" becomes 15 before the XOR. The phrase restarts
        // when it is shorter than 32 characters.
        key[i] = static_cast<std::uint8_t>(value ^ static_cast<std::uint8_t>(pass[i % pass.size()]));
    }
    return key;
}

FwBytes encipherFirmware(const FwBytes& plain, const std::string& decodeKeyHex) {
    const FwBytes key = makeDecryptionKey(decodeKeyHex);
    FwBytes out(plain.size());
    // The key runs on across part borders. A 1024-byte header uses it exactly 32 times, so the
    // first part's data starts at key[0] again.
    for (std::size_t i = 0; i < plain.size(); ++i) out[i] = static_cast<std::uint8_t>(plain[i] ^ key[i % 32]);
    return out;
}

void writeFileBytes(const std::string& path, const FwBytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::optional<FwBytes> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // An unopened file gives nullopt, while an empty one gives an empty vector.
    if (!in) return std::nullopt;
    return FwBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace varnix::testsupport
