// Writes the seed inputs of the fuzz targets: valid adjustment files, device
// answers, payloads and firmware files, made the way the program and its tests
// make them. Nothing of this is kept in the repository.
//     varnix_fuzz_seeds <folder>   ->   <folder>/<target>/<seed>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "adjustment/adjust_file.h"
#include "device/comm_data_format.h"
#include "device/crc.h"
#include "platform/debug_log.h"
#include "device/device_info.h"
#include "tests/support/firmware_test_file.h"

namespace {

using namespace varnix;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Creates the target's folder on demand, so callers may name any folder below the root and may
// call this repeatedly for the same one.
void put(const fs::path& folder, const std::string& name, const Bytes& bytes) {
    fs::create_directories(folder);
    testsupport::writeFileBytes((folder / name).string(), bytes);
}

// Builds a bare 63-byte payload without framing; answerPacket adds the framing where a seed needs
// it. Bytes not set here stay 0.
Bytes adapterBasicInfo() {
    Bytes d(63, 0);
    d[35] = 0x01;  // version "0105"
    d[36] = 0x05;
    d[47] = 1;     // Canon mount
    d[48] = 0x01;
    d[50] = 0x01;
    return d;
}

// Builds a bare 85-byte payload. The texts are copied without a terminator: the four model
// characters fill bytes 3 to 6, the ten serial characters bytes 19 to 28.
Bytes lensBasicInfo() {
    Bytes d(85, 0);
    const std::string model = "VX50";
    std::copy(model.begin(), model.end(), d.begin() + 3);
    const std::string serial = "0000004321";
    std::copy(serial.begin(), serial.end(), d.begin() + 19);
    d[35] = 0x01;
    d[37] = 0x01;
    d[39] = 0x01;
    d[41] = 0x01;
    d[48] = 0x01;
    d[50] = 0x01;
    d[51] = 0x0F;  // every feature
    d[52] = 1;
    d[53] = 8;     // zoom positions
    d[54] = 3;     // focus points
    d[55] = 0x06;  // two limiters
    d[56] = 10;    // slider steps
    d[63] = 30;
    // A negative limit is stored as its two's complement byte: -30 becomes 0xE2.
    d[64] = static_cast<std::uint8_t>(-30);
    d[65] = 9;
    d[67] = 9;
    // One 16-bit distance, low byte first, for each of the eight zoom positions announced in byte
    // 53. They run from 500 (0xF4, 0x01) in steps of 250 to 2250 (0xCA, 0x08), whose high byte
    // lands in byte 84, the last of the payload. A ninth distance would need a longer buffer.
    for (std::size_t i = 0; i < 8; ++i) {
        const unsigned distance = 500 + 250 * static_cast<unsigned>(i);
        d[69 + 2 * i] = static_cast<std::uint8_t>(distance & 0xFF);
        d[70 + 2 * i] = static_cast<std::uint8_t>(distance >> 8);
    }
    return d;
}

Bytes adjustPayload() {
    Bytes d(35, 0);
    d[0] = 2;  // full-time manual focus level 2
    d[1] = 2;  // KX mode
    d[3] = 9;  // limiter 1 near 0 (counted from the far end), far 9, mode 1
    d[5] = 1;
    d[7] = 7;
    d[8] = 2;
    d[9] = 2;
    // Fills bytes 11 to 34, the rest of the payload, with the repeating run -3 to 3, so that both
    // signs occur; -3 is stored as 0xFD.
    for (std::size_t i = 0; i < 24; ++i) d[11 + i] = static_cast<std::uint8_t>(static_cast<int>(i % 7) - 3);
    return d;
}

// A device's answer packet to packet number 1.
Bytes answerPacket(std::uint8_t destination, std::uint8_t function, const Bytes& payload) {
    // The length counts the function byte as well as the payload: the 85 bytes of lensBasicInfo
    // give 86, sent as 0x56, 0x00.
    const std::size_t length = payload.size() + 1;
    Bytes p{CommDataFormat::startMarker, 1, destination, 0, static_cast<std::uint8_t>(length & 0xFF),
            static_cast<std::uint8_t>(length >> 8), function};
    p.insert(p.end(), payload.begin(), payload.end());
    // The checksum covers everything from the start marker to the last payload byte, so it must be
    // taken before its own two bytes and the end marker are appended.
    const std::uint16_t crc = Crc::calc(p);
    p.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    p.push_back(static_cast<std::uint8_t>(crc >> 8));
    p.push_back(CommDataFormat::endMarker);
    return p;
}

// Puts three control bytes before the answer, which therefore starts at offset 3 of the seed.
Bytes serialInput(std::uint8_t choice, std::uint8_t chunkSeed, const Bytes& answer) {
    Bytes input{choice, 0x1A, chunkSeed};
    input.insert(input.end(), answer.begin(), answer.end());
    return input;
}

void adjustmentFiles(const fs::path& folder) {
    LensBasicInfo lens;
    lens.isFocusZoomEnable = lens.isFullTimeManualEnable = lens.isFocusLimitEnable = lens.isKxModeEnable = true;
    // Must come before the saves: the shared lens information decides which values a save writes,
    // and with every feature on it writes them all.
    LensBasicInfo::setShared(lens);
    LensAdjustData settings;
    // The two curves move in opposite directions, from -4 upwards and from 30 downwards, so
    // swapped or shifted values show. The second array is indexed by the size of the first and
    // must be at least as long.
    for (std::size_t i = 0; i < settings.focusZoomClose.size(); ++i) {
        settings.focusZoomClose[i] = static_cast<LensAdjustData::Int>(i) - 4;
        settings.focusZoomInfinite[i] = 30 - static_cast<LensAdjustData::Int>(i);
    }
    const std::string path = (folder / "settings.vxld").string();
    // These seeds are written by saveAdjustData and not by put, so the folder is made here.
    fs::create_directories(folder);
    std::optional<platform::Error> error;
    if (!saveAdjustData(settings, path, "VX50", "0100", error)) std::fprintf(stderr, "seed not saved\n");
    // With this flag off, the save stores the level as the marker 0, the case that asSaved in the
    // fuzz target allows for. Model and version keep four characters each, since the target goes
    // on to its save and reload only with those lengths.
    settings.isFullTimeManualEnable = false;
    settings.kxMode = 3;
    if (!saveAdjustData(settings, (folder / "manual-off.vxld").string(), "VX50", "0203", error)) {
        std::fprintf(stderr, "seed not saved\n");
    }
}

// The parts stay plain because the fuzz target enciphers its input itself; a seed that was already
// enciphered would be enciphered twice.
void firmwareFiles(const fs::path& folder) {
    testsupport::TestFirmwarePart small;
    small.data = testsupport::patternBytes(96, 3);
    testsupport::TestFirmwarePart other;
    other.targetDevice = 2;
    other.targetArea = 1;
    other.data = testsupport::patternBytes(40, 9);
    put(folder, "one-part", testsupport::makePlainFirmware({small}));
    put(folder, "two-parts", testsupport::makePlainFirmware({small, other}));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // Needs a name: a temporary would end with this statement, while this one lasts until main
    // returns.
    LogCapture quiet(false);
    const fs::path root(argv[1]);

    adjustmentFiles(root / "adjust_file_fuzz");

    const fs::path serial = root / "serial_receive_fuzz";
    put(serial, "lens-basic-info", serialInput(0x08, 3, answerPacket(0, 0xFA, lensBasicInfo())));
    put(serial, "adjust-data", serialInput(0x09, 5, answerPacket(0, 0xFC, adjustPayload())));
    put(serial, "adapter-basic-info", serialInput(0x0B, 0, answerPacket(1, 0xFA, adapterBasicInfo())));
    put(serial, "over-current", serialInput(0x08, 7, answerPacket(0, 0xFF, {0x20})));
    // The update answers are bare bytes without packet framing. The block-nak seed, for example,
    // is 04 1A 01 15 06: the three control bytes, then a nak followed by an ack.
    put(serial, "update-ready", serialInput(0x02, 1, {0x43}));
    put(serial, "block-ack", serialInput(0x04, 1, {0x06}));
    put(serial, "block-nak", serialInput(0x04, 1, {0x15, 0x06}));
    put(serial, "block-cancel", serialInput(0x04, 1, {0x18}));

    const fs::path payload = root / "payload_fuzz";
    // The same payloads as in the packets above, without control bytes, header or checksum, so a
    // layout change in a builder reaches both targets.
    put(payload, "adapter-basic-info", adapterBasicInfo());
    put(payload, "lens-basic-info", lensBasicInfo());
    put(payload, "adjust-data", adjustPayload());

    firmwareFiles(root / "firmware_decode_fuzz");

    // Model-information documents as the server holds them, and a broken one.
    const fs::path records = root / "model_info_fuzz";
    const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    const std::string key = testsupport::testDecodeKey;
    // Three fields separated by two commas, the number an adapter record must have; the key must
    // not contain a comma.
    put(records, "adapter", text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<varnixinfo>2026/11/02 10:00:00,0201," +
                                 key + "</varnixinfo>\n"));
    // Exactly 27 fields, the eight focal lengths and the key included; one more or one fewer and
    // the record is refused. The entity in the name makes the reader resolve one inside a field.
    put(records, "lens", text("<lensinfo>2026/11/02 10:00:00,VX50,Varnix VX50 &amp; 50mm,0200,true,true,true,true,8,3,"
                              "24,28,35,50,70,85,105,135,30,-30,2,10,0,9,0,9," + key + "</lensinfo>"));
    // The second tag opens another element instead of closing the first, and the text has only two
    // fields, which fits neither record.
    put(records, "broken", text("<lensinfo>a,b<lensinfo>"));
    return 0;
}
