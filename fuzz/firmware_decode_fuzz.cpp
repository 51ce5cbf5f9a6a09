// Firmware decryption and the checks of its parts. The input is a plain
// firmware file, enciphered here as the maker's files are, so that the fuzzer
// shapes headers and data directly; the decryption must hand back exactly the
// whole parts that pass their checks. The input also serves as a decode key
// text, as the model information would carry one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/crc.h"
#include "firmware/decode_firmware.h"
#include "fuzz_support.h"
#include "tests/support/firmware_test_file.h"

namespace {

using namespace varnix;

class Recorder : public DecodeFirmwareDelegate {
public:
    void decodeProgressChanged(double progress) override {
        fuzz::require(progress >= 0.0 && progress <= 1.0, "progress stays within 0 and 1");
    }
    void decodeProgressComplete(int count) override { completeCount = count; }
    void decodeFinish(FwErrorCode code) override {
        ++finishes;
        result = code;
    }
    std::optional<int> completeCount;
    int finishes = 0;
    FwErrorCode result = FwErrorCode::success;
};

// The parts an independent reading of the plain file accepts, as the length of
// the prefix they fill and their number.
std::pair<std::size_t, int> acceptedParts(const std::vector<std::uint8_t>& plain) {
    std::size_t position = 0;
    int count = 0;
    while (plain.size() - position >= FwHeaderInfo::headerLength) {
        const std::uint8_t* header = plain.data() + position;
        const std::uint32_t dataSize = static_cast<std::uint32_t>(header[64]) | (header[65] << 8) |
                                       (header[66] << 16) | (static_cast<std::uint32_t>(header[67]) << 24);
        if (dataSize > DecodeFirmware::binaryDataLengthMax ||
            plain.size() - position - FwHeaderInfo::headerLength < dataSize) {
            break;
        }
        const std::uint16_t crc =
            Crc::calc(std::span(plain.data() + position + FwHeaderInfo::headerLength, dataSize));
        if ((crc & 0xFF) != header[70] || (crc >> 8) != header[71]) break;
        position += FwHeaderInfo::headerLength + dataSize;
        ++count;
    }
    return {position, count};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    fuzz::QuietLog quiet;
    {
        DecodeFirmware keyOnly;
        keyOnly.createDecryptionKey(std::string_view(reinterpret_cast<const char*>(bytes), size));
    }

    const std::vector<std::uint8_t> plain(bytes, bytes + size);
    const std::string encoded = fuzz::scratchFolder() + "/input.vxfw";
    const std::string decoded = fuzz::scratchFolder() + "/input.dec";
    std::remove(decoded.c_str());
    fuzz::writeBytes(encoded, testsupport::encipherFirmware(plain));

    auto recorder = std::make_shared<Recorder>();
    DecodeFirmware decoder;
    decoder.setDelegate(recorder);
    decoder.setFileNameWithEncodeFile(encoded, decoded);
    decoder.setDecodeKey(testsupport::testDecodeKey);
    decoder.main();

    fuzz::require(recorder->finishes == 1, "a run reports its result once");
    const auto [acceptedLength, acceptedCount] = acceptedParts(plain);
    if (acceptedCount == 0) {
        fuzz::require(recorder->result != FwErrorCode::success, "a file without a whole good part fails");
        fuzz::require(!recorder->completeCount, "nothing counts as decoded");
        return 0;
    }
    fuzz::require(recorder->completeCount == acceptedCount, "every good part and no other counts");
    const auto output = testsupport::readFileBytes(decoded);
    fuzz::require(output.has_value(), "the decoded file is written");
    fuzz::require(output->size() == acceptedLength &&
                      std::equal(output->begin(), output->end(), plain.begin()),
                  "the decoded file holds exactly the good parts, deciphered");
    const bool whole = acceptedLength == plain.size();
    fuzz::require((recorder->result == FwErrorCode::success) == whole,
                  "success exactly when every byte belongs to a good part");
    return 0;
}
