/*
 * Runs DecodeFirmware on small firmware images built in memory and compares its decoded file, log
 * lines and delegate reports with expected values. A plain image is a row of parts, a 1024-byte
 * header and then data for each; it is enciphered, written to a temporary folder and decoded from
 * there. Delegate, paths and key are set first, then main() decodes on the calling thread or
 * start() does so on a thread of its own. Some tests call the key functions directly without a
 * file. The last ones release the receiver before or during a run to check who keeps whom alive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "firmware/decode_firmware.h"
#include "platform/debug_log.h"
#include "tests/support/recorder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/firmware_test_file.h"
#include "tests/support/usb_thread_road.h"
#include "varnix/compiled_settings.h"

namespace varnix {
namespace {

using testsupport::FwBytes;
using testsupport::TestFirmwarePart;

// Everything a run reports, in order.
class RecordingDecodeDelegate : public DecodeFirmwareDelegate {
public:
    struct Report {
        std::string kind;  // "progress", "complete" or "finish"
        double progress = 0;
        int fwCount = 0;
        FwErrorCode code = FwErrorCode::success;
        std::thread::id thread = {};
    };
    void decodeProgressChanged(double progress) override { record({"progress", progress}); }
    void decodeProgressComplete(int fwCount) override { record({"complete", 0, fwCount}); }
    void decodeFinish(FwErrorCode errorCode) override { record({"finish", 0, 0, errorCode}); }

    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const auto& r : reports_.snapshot()) out.push_back(r.kind);
        return out;
    }
    std::vector<double> progress() const {
        std::vector<double> out;
        for (const auto& r : reportsOf("progress")) out.push_back(r.progress);
        return out;
    }
    // Empty means that no count was reported, which the cases tell apart from a count of 0. If
    // there were several, the last one wins.
    std::optional<int> completeCount() const {
        const auto completes = reportsOf("complete");
        return completes.empty() ? std::nullopt : std::optional<int>(completes.back().fwCount);
    }
    std::vector<FwErrorCode> finish() const {
        std::vector<FwErrorCode> out;
        for (const auto& r : reportsOf("finish")) out.push_back(r.code);
        return out;
    }
    // Without a finish report this is the default id, which also differs from any running thread's
    // id. A test comparing threads therefore has to check finish() as well.
    std::thread::id finishThread() const {
        const auto finishes = reportsOf("finish");
        return finishes.empty() ? std::thread::id{} : finishes.back().thread;
    }

private:
    void record(Report r) {
        // Stamped inside the callback, so it is the id of the thread on which the decoder made the
        // report.
        r.thread = std::this_thread::get_id();
        reports_.record(std::move(r));
    }
    std::vector<Report> reportsOf(const std::string& kind) const {
        std::vector<Report> out;
        for (const auto& r : reports_.snapshot()) {
            if (r.kind == kind) out.push_back(r);
        }
        return out;
    }
    // One list for all three kinds of report, so that events() can show their order relative to
    // each other.
    testsupport::Recorder<Report> reports_;
};

class DecodeFirmwareTest : public ::testing::Test {
protected:
    std::string inPath() const { return folder.file("A000E0_0102.vxfw"); }
    std::string outPath() const { return folder.file("A000E0_0102.dec"); }

    // Writes the encrypted file and runs one decryption on this thread.
    void run(const FwBytes& encrypted, const std::string& key = testsupport::testDecodeKey) {
        testsupport::writeFileBytes(inPath(), encrypted);
        decoder.setDelegate(delegate);
        decoder.setFileNameWithEncodeFile(inPath(), outPath());
        decoder.setDecodeKey(key);
        // main() decodes on the calling thread, so the reports are in and the output file is
        // written or not by the time it returns.
        decoder.main();
    }
    bool logged(const std::string& message) const { return log.contains("[Decode] " + message); }

    testsupport::TempFolder folder;
    LogCapture log;
    std::shared_ptr<RecordingDecodeDelegate> delegate = std::make_shared<RecordingDecodeDelegate>();
    // Declared last and so destroyed first, while the folder, log and delegate it was used with
    // still exist.
    DecodeFirmware decoder;
};

// The seed picks the data pattern and also fills the two target fields, so parts with different
// seeds differ in header and data, and a swapped or repeated part shows up in the comparison. The
// cast is needed because seed + 1 is an int; a seed of 255 would give area 0.
TestFirmwarePart part(std::size_t size, std::uint8_t seed, bool spoilCrc = false) {
    TestFirmwarePart p;
    p.data = testsupport::patternBytes(size, seed);
    p.targetDevice = seed;
    p.targetArea = static_cast<std::uint8_t>(seed + 1);
    p.spoilCrc = spoilCrc;
    return p;
}

std::string lowerCase(std::string s) {
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

struct DecodeCase {
    const char* name;
    // A builder that is called twice per case, once to write the input and once to see whether it
    // was empty, so it must return the same bytes each time.
    std::function<FwBytes()> file;  // the encrypted file
    std::string key;
    FwErrorCode expected;
    std::vector<std::string> logLines;  // in this order among the Decode lines
    std::optional<int> completeCount;   // none: not reported
    std::function<FwBytes()> decoded;   // none: no decoded file
};

TEST_F(DecodeFirmwareTest, EdgeCases) {
    const std::string key = testsupport::testDecodeKey;
    const auto enc = [](std::vector<TestFirmwarePart> parts, FwBytes tail = {}) {
        FwBytes plain = testsupport::makePlainFirmware(parts);
        plain.insert(plain.end(), tail.begin(), tail.end());
        // Parts and tail are enciphered in one call, so the key position has to run on from one
        // part to the next. With a 32-byte key, a 1024-byte header plus 1000 data bytes leaves it
        // at 2024 mod 32 = 8, and the next header starts there, not at 0.
        return testsupport::encipherFirmware(plain);
    };
    const auto plainOf = [](std::vector<TestFirmwarePart> parts) {
        // Captures the parts by value because the returned builder is called long after the
        // parameter is gone.
        return [parts] { return testsupport::makePlainFirmware(parts); };
    };
    // Holds 16 data bytes but claims 0x100001, one more than the largest accepted size. The
    // expected log line is the one for the data length, not for a data section cut short, so the
    // size must be refused before the data is read.
    const auto oversized = [] {
        TestFirmwarePart p = part(16, 3);
        p.dataSizeField = 0x100001;
        return p;
    };

    // Parts decoded before an error still count: a bad CRC in part 2 ends with crcError, yet count
    // 1 is reported and part 1 is written. If the first part already fails, "Error FW Count"
    // follows, the code becomes formatError even for a bad CRC, and there is neither a count nor a
    // file. A bad key stops the run earlier, without the count line. The two tail cases leave 1
    // and 1023 bytes, both too short for a 1024-byte header.
    const std::vector<DecodeCase> cases = {
        {"key of 63 characters", [&] { return enc({part(100, 1)}); }, key.substr(0, 63),
         FwErrorCode::decodeInputError, {"Error decryptionKeyData Length", "Error createDecryptionKey Failed"},
         std::nullopt, nullptr},
        {"key of 65 characters", [&] { return enc({part(100, 1)}); }, key + "0", FwErrorCode::decodeInputError,
         {"Error decryptionKeyData Length", "Error createDecryptionKey Failed"}, std::nullopt, nullptr},
        {"key with a non-hex character", [&] { return enc({part(100, 1)}); }, key.substr(0, 40) + "G" + key.substr(41),
         FwErrorCode::decodeInputError, {"Error Invalid key", "Error createDecryptionKey Failed"}, std::nullopt,
         nullptr},
        {"key of 64 characters in lower case", [&] { return enc({part(100, 1)}); }, lowerCase(key),
         FwErrorCode::success, {}, 1, plainOf({part(100, 1)})},
        {"empty file", [] { return FwBytes{}; }, key, FwErrorCode::formatError, {"Error FW Count"}, std::nullopt,
         nullptr},
        {"CRC failure in part 1", [&] { return enc({part(300, 1, true), part(10, 2)}); }, key,
         FwErrorCode::formatError, {"Error crc check", "Error FW Count"}, std::nullopt, nullptr},
        {"CRC failure in part 2", [&] { return enc({part(300, 1), part(10, 2, true)}); }, key, FwErrorCode::crcError,
         {"Error crc check"}, 1, plainOf({part(300, 1)})},
        {"1-byte tail", [&] { return enc({part(300, 1)}, FwBytes(1, 0x55)); }, key, FwErrorCode::formatError,
         {"Error header section length"}, 1, plainOf({part(300, 1)})},
        {"1023-byte tail", [&] { return enc({part(300, 1), part(0, 2)}, testsupport::patternBytes(1023, 9)); }, key,
         FwErrorCode::formatError, {"Error header section length"}, 2, plainOf({part(300, 1), part(0, 2)})},
        {"data size 0x100000 passes", [&] { return enc({part(0x100000, 4)}); }, key, FwErrorCode::success, {}, 1,
         plainOf({part(0x100000, 4)})},
        {"data size 0x100001 fails", [&] { return enc({part(20, 1), oversized()}); }, key, FwErrorCode::formatError,
         {"Error data length"}, 1, plainOf({part(20, 1)})},
        {"data section cut short", [&] {
             TestFirmwarePart p = part(100, 1);
             // The header claims 101 bytes while 100 follow, so the read comes up one byte short.
             // As this is the only part, the count error is logged too.
             p.dataSizeField = 101;
             return enc({p});
         }, key, FwErrorCode::formatError, {"Error data section length", "Error FW Count"}, std::nullopt, nullptr},
        {"key position runs on across a part of 1000 bytes",
         [&] { return enc({part(1000, 1), part(33, 2), part(1, 3)}); }, key, FwErrorCode::success, {}, 3,
         plainOf({part(1000, 1), part(33, 2), part(1, 3)})},
        {"a decode key of the right form that does not belong to the file",
         [&] { return enc({part(100, 1)}); }, std::string(64, 'F'), FwErrorCode::formatError, {"Error data length", "Error FW Count"},
         std::nullopt, nullptr},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // A new folder for each case, since a decoded file left by an earlier case would break the
        // check that none was written.
        testsupport::TempFolder caseFolder;
        DecodeFirmware d;
        auto rec = std::make_shared<RecordingDecodeDelegate>();
        const std::string in = caseFolder.file("fw.vxfw");
        const std::string out = caseFolder.file("fw.dec");
        testsupport::writeFileBytes(in, c.file());
        d.setDelegate(rec);
        d.setFileNameWithEncodeFile(in, out);
        d.setDecodeKey(c.key);
        d.main();

        // Exactly one finish report is due whatever the outcome. ASSERT also guards the index on
        // the next line; when it fails, the remaining cases are not run.
        ASSERT_EQ(rec->finish().size(), 1u);
        EXPECT_EQ(rec->finish()[0], c.expected);
        EXPECT_EQ(rec->completeCount(), c.completeCount);
        std::vector<std::string> decodeLines;
        for (const auto& l : log.linesWithoutTime()) {
            // rfind with position 0 matches only at the start of the line, and 9 is the length of
            // "[Decode] ".
            if (l.rfind("[Decode] ", 0) == 0) decodeLines.push_back(l.substr(9));
        }
        std::vector<std::string> expectedLines = c.logLines;
        // The whole lists are compared, so an extra line fails as well, and a success case with an
        // empty list allows no Decode line at all.
        EXPECT_EQ(decodeLines, expectedLines);
        const auto written = testsupport::readFileBytes(out);
        if (c.decoded) {
            ASSERT_TRUE(written.has_value());
            EXPECT_TRUE(*written == c.decoded()) << "decoded file differs";
        } else {
            EXPECT_FALSE(written.has_value());
        }
        // The total size is 0 here, so there is no fraction to report.
        if (c.file().empty()) {
            EXPECT_TRUE(rec->progress().empty());
        }
    }
}

TEST_F(DecodeFirmwareTest, ProgressOfTwoPartsAndOrderOfReports) {
    const std::size_t s1 = 777, s2 = 5000;
    const FwBytes plain = testsupport::makePlainFirmware({part(s1, 1), part(s2, 2)});
    run(testsupport::encipherFirmware(plain));
    // Two headers and both data sections: 2048 + 777 + 5000 = 7825 bytes. Progress is reported
    // after each header and after each data section, at 1024, 1801, 2825 and 7825 bytes, which is
    // about 0.13, 0.23, 0.36 and exactly 1. The doubles are compared without tolerance, so the
    // decoder must divide a running byte count by the total; adding up rounded fractions could
    // differ in the last bits.
    const double t = 2048.0 + s1 + s2;
    const std::vector<double> expected = {1024 / t, (1024 + s1) / t, (2048 + s1) / t, 1.0};
    EXPECT_EQ(delegate->progress(), expected);
    EXPECT_EQ(delegate->events(),
              (std::vector<std::string>{"progress", "progress", "progress", "progress", "complete", "finish"}));
    EXPECT_EQ(delegate->completeCount(), 2);
    EXPECT_EQ(delegate->finish(), std::vector<FwErrorCode>{FwErrorCode::success});
    EXPECT_EQ(testsupport::readFileBytes(outPath()), plain);
}

TEST_F(DecodeFirmwareTest, UpperAndLowerCaseKeysGiveTheSameKey) {
    DecodeFirmware upper, lower;
    ASSERT_EQ(upper.createDecryptionKey(testsupport::testDecodeKey), FwErrorCode::success);
    ASSERT_EQ(lower.createDecryptionKey(lowerCase(testsupport::testDecodeKey)), FwErrorCode::success);
    ASSERT_TRUE(upper.decryptionKeyInfo().key.has_value());
    EXPECT_EQ(upper.decryptionKeyInfo().key, lower.decryptionKeyInfo().key);
    // Equal keys alone could both be wrong, so the result is also checked against the key the test
    // support builds. The ASSERT above makes the dereference valid.
    EXPECT_EQ(*upper.decryptionKeyInfo().key, testsupport::makeDecryptionKey());
}

TEST_F(DecodeFirmwareTest, BaseKeyRepeatsThePassPhrase) {
    decoder.initKey();
    const std::string pass = settings::firmwarePassPhrase;
    ASSERT_EQ(pass.size(), 21u);
    const auto& base = *decoder.baseKeyInfo().key;
    ASSERT_EQ(base.size(), 32u);
    // The 21 characters fill bytes 0 to 20, and the first 11 fill bytes 21 to 31, which makes 32.
    EXPECT_EQ(std::string(base.begin(), base.end()), pass + pass.substr(0, 11));
}

TEST_F(DecodeFirmwareTest, KeyStreamCarriesItsPositionAcrossCalls) {
    // Without a key there is no result, only a log line. With a key, empty input gives an empty
    // result instead, as checked further down.
    EXPECT_FALSE(decoder.doAlgorithm(FwBytes{1, 2, 3}).has_value());
    EXPECT_TRUE(log.contains("[Decode] Error Algorithm not initialize"));

    FwBytes key(32);
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i + 1);
    decoder.setKey(key);
    // Zero input gives back the key bytes themselves, so each output value shows which key
    // position was used: position i gives i + 1.
    const FwBytes zeros(40, 0);
    const auto first = decoder.doAlgorithm(std::span(zeros).first(30));
    const auto second = decoder.doAlgorithm(std::span(zeros).first(10));
    ASSERT_TRUE(first && second);
    EXPECT_EQ((*first)[29], 30);
    EXPECT_EQ((*second)[0], 31);  // 31st key byte, not the first again
    EXPECT_EQ((*second)[2], 1);   // wrapped at 32
    // 30 + 10 = 40 bytes used, and 40 mod 32 = 8.
    EXPECT_EQ(decoder.keyIndex(), 8u);
    EXPECT_TRUE(decoder.doAlgorithm(FwBytes{})->empty());
    // Setting a key starts again at position 0, even if it is the same key.
    decoder.setKey(key);
    EXPECT_EQ(decoder.keyIndex(), 0u);
}

TEST_F(DecodeFirmwareTest, MissingInputsAndUnreadableFile) {
    // Nothing configured: decodeInputError without a log line.
    decoder.setDelegate(delegate);
    decoder.main();
    EXPECT_EQ(delegate->finish(), std::vector<FwErrorCode>{FwErrorCode::decodeInputError});
    EXPECT_TRUE(log.lines().empty());

    DecodeFirmware missingFile;
    auto rec = std::make_shared<RecordingDecodeDelegate>();
    missingFile.setDelegate(rec);
    missingFile.setFileNameWithEncodeFile(folder.file("absent.vxfw"), outPath());
    // The key is a good one, so the failure can only come from the absent input. The code is the
    // same as for a run with nothing configured; the log line tells the two apart.
    missingFile.setDecodeKey(testsupport::testDecodeKey);
    missingFile.main();
    EXPECT_EQ(rec->finish(), std::vector<FwErrorCode>{FwErrorCode::decodeInputError});
    EXPECT_TRUE(logged("Error inFile"));
    EXPECT_FALSE(testsupport::readFileBytes(outPath()).has_value());
}

TEST_F(DecodeFirmwareTest, FailedWriteOfTheDecodedFileEndsWithSendFileError) {
    testsupport::writeFileBytes(inPath(), testsupport::encipherFirmware(testsupport::makePlainFirmware({part(10, 1)})));
    decoder.setDelegate(delegate);
    // The output folder does not exist, so the decoding itself succeeds and only the write fails.
    // That is why the count of 1 is still reported before the run ends in an error.
    decoder.setFileNameWithEncodeFile(inPath(), folder.file("no-such-folder/fw.dec"));
    decoder.setDecodeKey(testsupport::testDecodeKey);
    decoder.main();
    EXPECT_EQ(delegate->completeCount(), 1);
    EXPECT_EQ(delegate->finish(), std::vector<FwErrorCode>{FwErrorCode::sendFileError});
}

TEST_F(DecodeFirmwareTest, RunsOnItsOwnThreadOnceAndNeverLogsTheKeys) {
    testsupport::writeFileBytes(inPath(), testsupport::encipherFirmware(testsupport::makePlainFirmware({part(5000, 7)})));
    decoder.setDelegate(delegate);
    decoder.setFileNameWithEncodeFile(inPath(), outPath());
    decoder.setDecodeKey(testsupport::testDecodeKey);
    ASSERT_TRUE(decoder.start());
    // A second start is refused whether the first run is still going or has already ended.
    EXPECT_FALSE(decoder.start());
    // The run must have ended before its reports and log lines are read.
    decoder.join();
    EXPECT_EQ(delegate->finish(), std::vector<FwErrorCode>{FwErrorCode::success});
    EXPECT_NE(delegate->finishThread(), std::this_thread::get_id());
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find(settings::firmwarePassPhrase), std::string::npos);
        EXPECT_EQ(line.find(testsupport::testDecodeKey), std::string::npos);
    }
}

TEST_F(DecodeFirmwareTest, ReportsAreDroppedOnceTheReceiverIsGone) {
    testsupport::writeFileBytes(inPath(), testsupport::encipherFirmware(testsupport::makePlainFirmware({part(10, 1)})));
    std::weak_ptr<RecordingDecodeDelegate> weak = delegate;
    decoder.setDelegate(delegate);
    decoder.setFileNameWithEncodeFile(inPath(), outPath());
    decoder.setDecodeKey(testsupport::testDecodeKey);
    // Drops the test's own reference before the run. The decoder must hold the receiver only
    // weakly; a strong reference would keep it alive and fail the expired() check. The file is
    // decoded and written all the same.
    delegate.reset();
    decoder.main();  // must not touch the freed receiver (ASan would tell)
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(testsupport::readFileBytes(outPath()).has_value());
}

}  // namespace
}  // namespace varnix

namespace varnix {
namespace {

// What a run reported to a receiver that is gone by the time the test looks.
struct RunRecord {
    testsupport::Gate firstReport;  // holds the run in its first progress report
    testsupport::Recorder<FwErrorCode> finish;
};

// Owns its decryption, as the update window does.
class OwningDecodeReceiver : public DecodeFirmwareDelegate {
public:
    explicit OwningDecodeReceiver(std::shared_ptr<RunRecord> record) : record_(std::move(record)) {}
    void decodeProgressChanged(double) override { record_->firstReport.pass(); }
    void decodeProgressComplete(int) override {}
    void decodeFinish(FwErrorCode errorCode) override { record_->finish.record(errorCode); }
    // Goes away with the receiver, so freeing the receiver during a callback would also destroy
    // the decoder whose run is making that call.
    DecodeFirmware decoder;

private:
    // Shared with the test, so the gate and the finish code stay usable after the receiver is
    // gone.
    std::shared_ptr<RunRecord> record_;
};

TEST(DecodeFirmwareRun, ReceiverReleasedDuringAProgressReportOutlivesTheRun) {
    testsupport::TempFolder folder;
    const std::string in = folder.file("fw.vxfw");
    const std::string out = folder.file("fw.dec");
    const FwBytes plain = testsupport::makePlainFirmware({part(300000, 5)});
    testsupport::writeFileBytes(in, testsupport::encipherFirmware(plain));

    auto record = std::make_shared<RunRecord>();
    auto owner = std::make_shared<OwningDecodeReceiver>(record);
    std::weak_ptr<OwningDecodeReceiver> weak = owner;
    // The receiver owns the decoder that reports to it. A lasting strong reference back would form
    // a cycle, and the wait for expired() below would time out.
    owner->decoder.setDelegate(owner);
    owner->decoder.setFileNameWithEncodeFile(in, out);
    owner->decoder.setDecodeKey(testsupport::testDecodeKey);
    ASSERT_TRUE(owner->decoder.start());
    // Once the run has arrived at the gate it is inside a call on the receiver, so the reset below
    // is sure to hit a run in progress. The first report comes after the header, at 1024 of 301024
    // bytes, which leaves the whole data section still to be decoded.
    ASSERT_TRUE(record->firstReport.waitForArrival(std::chrono::seconds(20)));
    // The window lets go while the run reports its first progress.
    owner.reset();
    record->firstReport.release();

    // The run goes on with its owner alive (ASan reports any use of a freed one)
    // and the owner goes only once the run has ended.
    ASSERT_TRUE(testsupport::waitUntil([&] { return weak.expired(); }, std::chrono::seconds(20)));
    EXPECT_EQ(record->finish.snapshot(), std::vector<FwErrorCode>{FwErrorCode::success});
    EXPECT_EQ(testsupport::readFileBytes(out), plain);
}

}  // namespace
}  // namespace varnix
