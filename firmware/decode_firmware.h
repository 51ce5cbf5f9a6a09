#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/fw_header_info.h"
#include "firmware/fw_update_types.h"
#include "platform/owned_thread.h"

namespace varnix {

// A pass phrase and the key made from it; both absent until filled.
struct KeyInfo {
    std::optional<std::string> passPhrase;
    std::optional<std::vector<std::uint8_t>> key;
};

// Receiver of a decryption run's reports, all made on the decryption thread.
class DecodeFirmwareDelegate {
public:
    virtual ~DecodeFirmwareDelegate() = default;
    // Share of the encrypted file processed so far, 0 to 1.
    virtual void decodeProgressChanged(double progress) = 0;
    // Parts that passed every check (at least 1); before the decoded file is written.
    virtual void decodeProgressComplete(int fwCount) = 0;
    // The run's result, exactly once per run.
    virtual void decodeFinish(FwErrorCode errorCode) = 0;
};

// Deciphers a downloaded firmware file with the key made from the compiled-in
// pass phrase and the model information's decode key, checks every part's size
// and data CRC, and writes the parts that passed to the decoded file.
//
// Configure, then start() once; the destructor waits for a run in progress.
// The key material stays in memory and is never logged.
class DecodeFirmware {
public:
    static constexpr std::size_t keyLength = 32;
    static constexpr std::uint32_t binaryDataLengthMax = 0x100000;
    static constexpr std::size_t crcValLength = 2;

    DecodeFirmware() = default;
    ~DecodeFirmware();
    DecodeFirmware(const DecodeFirmware&) = delete;
    DecodeFirmware& operator=(const DecodeFirmware&) = delete;

    // Set before start(). A run started by start() keeps the receiver alive until
    // it has ended; a receiver that is gone is never called.
    void setDelegate(std::weak_ptr<DecodeFirmwareDelegate> delegate);
    void setFileNameWithEncodeFile(const std::string& encodeFile, const std::string& decodeFile);
    void setDecodeKey(const std::string& key);

    // Runs main() on a thread of its own; false when it was started before.
    bool start();
    // Waits until a started run has ended (not from within its own reports).
    void join();

    // The run itself, on the calling thread.
    void main();

    // Key handling, public for the run's tests.
    void initKey();
    void setKey(std::vector<std::uint8_t> key);
    std::optional<std::vector<std::uint8_t>> doAlgorithm(std::span<const std::uint8_t> data);
    FwErrorCode createDecryptionKey(std::string_view keyStr);

    const KeyInfo& baseKeyInfo() const { return baseKeyInfo_; }
    const KeyInfo& decryptionKeyInfo() const { return decryptionKeyInfo_; }
    std::size_t keyIndex() const { return keyIndex_; }

private:
    // Applies the key stream in place; false when no key is set.
    bool applyKeyStream(std::span<std::uint8_t> bytes);
    FwErrorCode decodeParts(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>& output, int& count);

    void reportProgress(double progress) const;
    void reportComplete(int count) const;
    void reportFinish(FwErrorCode code) const;

    std::weak_ptr<DecodeFirmwareDelegate> delegate_;
    std::optional<std::string> inFile_;
    std::optional<std::string> outFile_;
    std::optional<std::string> decodeKeyStr_;
    std::size_t keyIndex_ = 0;
    std::optional<std::vector<std::uint8_t>> key_;
    KeyInfo decryptionKeyInfo_;
    KeyInfo baseKeyInfo_;
    platform::OwnedThread thread_;
};

}  // namespace varnix
