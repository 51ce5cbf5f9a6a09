#pragma once

// Builds firmware files for tests: plain parts with their headers and data
// CRCs, enciphered the way the maker's files are (the build's pass phrase
// combined with a decode key). No firmware file is ever committed.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnix::testsupport {

using FwBytes = std::vector<std::uint8_t>;

struct TestFirmwarePart {
    std::uint8_t targetDevice = 1;
    std::uint8_t targetArea = 0;
    FwBytes data;
    std::array<std::uint8_t, 2> version{0x01, 0x20};
    std::optional<std::uint32_t> dataSizeField;  // written in place of data.size()
    bool spoilCrc = false;                       // store a CRC that does not match
};

// A decode key of 64 upper-case hex digits that the helpers below use by default.
inline constexpr const char* testDecodeKey = "0F1E2D3C4B5A69788796A5B4C3D2E1F00123456789ABCDEFFEDCBA9876543210";

// `count` bytes of a repeatable pattern.
FwBytes patternBytes(std::size_t count, std::uint8_t seed = 1);

// The 1024-byte plain header of a part.
FwBytes makePartHeader(const TestFirmwarePart& part);
// Plain parts back to back.
FwBytes makePlainFirmware(const std::vector<TestFirmwarePart>& parts);
// The 32-byte key: the decode key's value xor the pass phrase repeated.
FwBytes makeDecryptionKey(const std::string& decodeKeyHex = testDecodeKey);
// Enciphers (or deciphers: the same operation) a whole file from its first byte.
FwBytes encipherFirmware(const FwBytes& plain, const std::string& decodeKeyHex = testDecodeKey);

void writeFileBytes(const std::string& path, const FwBytes& bytes);
std::optional<FwBytes> readFileBytes(const std::string& path);

}  // namespace varnix::testsupport
