/*
 * Turns an enciphered firmware file into a plain one by XOR with a repeating key. main() builds a
 * base key from the pass phrase, uses it to decipher the decode key, and then deciphers the file
 * with the result. decodeParts() walks the file part by part, and one key position runs on through
 * headers and data alike, so the bytes have to be taken in file order. Each path through main()
 * ends in one finish report, made through a weak delegate.
 */
#include "firmware/decode_firmware.h"

#include <string>

#include "device/crc.h"
#include "platform/debug_log.h"
#include "platform/file_system.h"
#include "server/network_interface.h"
#include "varnix/compiled_settings.h"

namespace varnix {
namespace {

// The download's ceiling for firmware files is computed from the same format.
static_assert(FirmwareFileLimits::partHeaderBytes == FwHeaderInfo::headerLength);
static_assert(FirmwareFileLimits::partDataBytesMax == DecodeFirmware::binaryDataLengthMax);

// Accepts both letter cases: 'b' gives 'b' - 'a' + 10 = 11. Other characters yield none, which
// keeps a bad digit apart from the digit 0.
std::optional<std::uint8_t> hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    return std::nullopt;
}

void decodeError(std::string_view message) { errorLog(logCategoryDecode, message); }

}  // namespace

// The run's release of its receiver may bring the destructor onto the run's own thread, and a
// thread cannot join itself.
DecodeFirmware::~DecodeFirmware() { thread_.joinOrDetach(); }

void DecodeFirmware::setDelegate(std::weak_ptr<DecodeFirmwareDelegate> delegate) { delegate_ = std::move(delegate); }

void DecodeFirmware::setFileNameWithEncodeFile(const std::string& encodeFile, const std::string& decodeFile) {
    inFile_ = encodeFile;
    outFile_ = decodeFile;
}

void DecodeFirmware::setDecodeKey(const std::string& key) { decodeKeyStr_ = key; }

// The delegate is locked at the moment of this call, so one set afterwards would not be kept alive
// by the run.
bool DecodeFirmware::start() {
    // The run keeps its receiver alive until it has ended. The receiver usually
    // owns this object: were its last reference dropped inside a progress
    // report, it would be destroyed on this thread while the run still used it.
    return thread_.startOnce([this, receiver = delegate_.lock()]() mutable {
        main();
        receiver.reset();  // may destroy this object; nothing of it is used afterwards
    });
}

void DecodeFirmware::join() { thread_.joinOrDetach(); }

// Repeats the pass phrase until 32 bytes are filled: with a phrase of 5 bytes, index 31 takes byte
// 31 % 5 = 1. An empty phrase gives an empty key, which applyKeyStream() refuses.
void DecodeFirmware::initKey() {
    const std::string passPhrase = settings::firmwarePassPhrase;
    baseKeyInfo_.passPhrase = passPhrase;
    std::vector<std::uint8_t> base;
    base.reserve(keyLength);
    if (!passPhrase.empty()) {
        for (std::size_t i = 0; i < keyLength; ++i) {
            base.push_back(static_cast<std::uint8_t>(passPhrase[i % passPhrase.size()]));
        }
    }
    baseKeyInfo_.key = std::move(base);
}

// A new key begins at its first byte, so the position reached with the previous one must not carry
// over.
void DecodeFirmware::setKey(std::vector<std::uint8_t> key) {
    key_ = std::move(key);
    keyIndex_ = 0;
}

// The position survives between calls. With a 32-byte key, a 1024-byte header is 32 whole rounds
// and leaves it unchanged, while 10 data bytes begun at index 30 end at index 8, where the next
// header then starts.
bool DecodeFirmware::applyKeyStream(std::span<std::uint8_t> bytes) {
    if (!key_ || key_->empty()) {
        decodeError("Error Algorithm not initialize");
        return false;
    }
    const std::vector<std::uint8_t>& key = *key_;
    std::size_t index = keyIndex_;
    for (std::uint8_t& b : bytes) {
        b = static_cast<std::uint8_t>(b ^ key[index]);
        index = index + 1 == key.size() ? 0 : index + 1;
    }
    keyIndex_ = index;
    return true;
}

std::optional<std::vector<std::uint8_t>> DecodeFirmware::doAlgorithm(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out(data.begin(), data.end());
    if (!applyKeyStream(out)) return std::nullopt;
    return out;
}

// Expects exactly 64 hex digits, high digit first: "3F" becomes (3 << 4) | 15 = 63.
// decryptionKeyInfo_ is filled only when every step has succeeded.
FwErrorCode DecodeFirmware::createDecryptionKey(std::string_view keyStr) {
    if (keyStr.size() != 2 * keyLength) {
        decodeError("Error decryptionKeyData Length");
        return FwErrorCode::decodeInputError;
    }
    std::vector<std::uint8_t> value;
    value.reserve(keyLength);
    for (std::size_t i = 0; i < keyLength; ++i) {
        const auto high = hexDigitValue(keyStr[2 * i]);
        const auto low = hexDigitValue(keyStr[2 * i + 1]);
        if (!high || !low) {
            decodeError("Error Invalid key");
            return FwErrorCode::decodeInputError;
        }
        value.push_back(static_cast<std::uint8_t>((*high << 4) | *low));
    }
    // main() has filled the base key by now; this serves a direct call. It becomes the active key
    // here and stays so, which is why the caller has to set the file key afterwards.
    if (!baseKeyInfo_.key) initKey();
    setKey(*baseKeyInfo_.key);
    auto key = doAlgorithm(value);
    if (!key) return FwErrorCode::decodeInputError;
    decryptionKeyInfo_.key = std::move(key);
    return FwErrorCode::success;
}

// Locking for each report keeps the receiver alive during the call, which matters when main() runs
// directly and no thread holds it.
void DecodeFirmware::reportProgress(double progress) const {
    if (auto d = delegate_.lock()) d->decodeProgressChanged(progress);
}

void DecodeFirmware::reportComplete(int count) const {
    if (auto d = delegate_.lock()) d->decodeProgressComplete(count);
}

void DecodeFirmware::reportFinish(FwErrorCode code) const {
    if (auto d = delegate_.lock()) d->decodeFinish(code);
}

// Succeeds only when the file ends exactly behind a whole part. An empty file also returns
// success, with count still 0. After a failure, output and count keep the parts that passed
// earlier.
FwErrorCode DecodeFirmware::decodeParts(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& output,
                                        int& count) {
    // The parts are deciphered straight into the output; a part that fails is
    // cut off again, so the output only ever holds whole parts that passed.
    const double total = static_cast<double>(file.size());
    std::size_t position = 0;
    std::size_t processed = 0;
    // Copies the next bytes to the end of output and deciphers them there. The caller must first
    // check that the file still holds that many.
    const auto appendDeciphered = [&](std::size_t length) {
        const std::size_t start = output.size();
        output.insert(output.end(), file.begin() + static_cast<std::ptrdiff_t>(position),
                      file.begin() + static_cast<std::ptrdiff_t>(position + length));
        position += length;
        return applyKeyStream(std::span<std::uint8_t>(output).subspan(start, length));
    };

    for (;;) {
        // Start of the current part in output, and the length fail() cuts back to.
        const std::size_t committed = output.size();
        const std::size_t remaining = file.size() - position;
        debugLog(logCategoryDecode, "data length = " + std::to_string(remaining));
        if (remaining == 0) return FwErrorCode::success;

        const auto fail = [&](std::string_view message, FwErrorCode code) {
            decodeError(message);
            output.resize(committed);
            return code;
        };

        if (remaining < FwHeaderInfo::headerLength) return fail("Error header section length", FwErrorCode::formatError);
        if (!appendDeciphered(FwHeaderInfo::headerLength)) {
            return fail("Error doAlgorithm header section", FwErrorCode::formatError);
        }
        processed += FwHeaderInfo::headerLength;
        reportProgress(static_cast<double>(processed) / total);

        const std::span<const std::uint8_t> header(output.data() + committed, FwHeaderInfo::headerLength);
        const std::uint32_t dataSize = FwHeaderInfo::dataSize(header);
        // The size comes from the file, so it is checked before anything is copied; exactly
        // 0x100000 still passes.
        if (dataSize > binaryDataLengthMax) return fail("Error data length", FwErrorCode::formatError);
        // Copied out before the data is appended, because growing output may move the storage that
        // the header span points into.
        const std::uint8_t expectedLow = header[FwHeaderInfo::offsetDataCrc];
        const std::uint8_t expectedHigh = header[FwHeaderInfo::offsetDataCrc + 1];

        // Comparing with what is left avoids a sum that could overflow; position never passes the
        // file's end.
        if (file.size() - position < dataSize) return fail("Error data section length", FwErrorCode::formatError);
        if (!appendDeciphered(dataSize)) return fail("Error doAlgorithm data section", FwErrorCode::formatError);
        processed += dataSize;
        reportProgress(static_cast<double>(processed) / total);

        const std::span<const std::uint8_t> data(output.data() + committed + FwHeaderInfo::headerLength, dataSize);
        const std::uint16_t crc = Crc::calc(data);
        // The header stores the low byte first: a CRC of 0x1234 matches the bytes 0x34, 0x12.
        const bool crcMatches = (crc & 0xFF) == expectedLow && (crc >> 8) == expectedHigh;
        if (!crcMatches) return fail("Error crc check", FwErrorCode::crcError);
        ++count;
    }
}

void DecodeFirmware::main() {
    if (!inFile_ || !outFile_ || !decodeKeyStr_) {
        reportFinish(FwErrorCode::decodeInputError);
        return;
    }
    initKey();

    auto file = readFirmwareFile(*inFile_);
    if (!file) {
        decodeError("Error inFile");
        reportFinish(FwErrorCode::decodeInputError);
        return;
    }
    if (createDecryptionKey(*decodeKeyStr_) != FwErrorCode::success) {
        decodeError("Error createDecryptionKey Failed");
        reportFinish(FwErrorCode::decodeInputError);
        return;
    }
    if (!decryptionKeyInfo_.key) {
        decodeError("Error getDecryptionKey Failed");
        reportFinish(FwErrorCode::decodeInputError);
        return;
    }
    // Replaces the base key left active by createDecryptionKey() and rewinds to the first key
    // byte.
    setKey(*decryptionKeyInfo_.key);

    std::vector<std::uint8_t> output;
    // Deciphering keeps the length, so this capacity holds all parts without reallocation.
    output.reserve(file->size());
    int count = 0;
    FwErrorCode result = decodeParts(*file, output, count);
    // The enciphered copy is no longer needed during the write; clear() alone would keep its
    // capacity.
    file->clear();
    file->shrink_to_fit();

    // Without one good part nothing is written, and formatError is reported whatever decodeParts()
    // returned.
    if (count == 0) {
        decodeError("Error FW Count");
        reportFinish(FwErrorCode::formatError);
        return;
    }
    // Also reached when a later part failed: with two good parts and a bad third, two are written
    // and the finish report still carries the third's error, unless the write fails too.
    reportComplete(count);
    // Written whole or not at all: a device must never get a set cut short on disk.
    const std::string_view contents(reinterpret_cast<const char*>(output.data()), output.size());
    if (auto error = platform::writeFileAtomically(*outFile_, contents)) {
        decodeError("Error outFile " + error->description);
        result = FwErrorCode::sendFileError;
    }
    reportFinish(result);
}

}  // namespace varnix
