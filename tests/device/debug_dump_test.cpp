/*
 * Checks the text of the debug dumps for raw bytes, packets, firmware blocks and adjust settings.
 * Each test builds its input, runs one dump function under a LogCapture and compares the captured
 * lines in full or by index. The lines are read with lines() and hold no time stamp, so no fixed
 * clock is needed. A second dump under the same capture needs clear() first, or its line indexes
 * would be shifted by the earlier output.
 */
#include "device/debug_dump.h"

#include <gtest/gtest.h>

#include "device/comm_data_format.h"
#include "device/comm_firmware_format.h"
#include "device/lens_adjust_data.h"
#include "platform/debug_log.h"

namespace varnix {
namespace {

using Lines = std::vector<std::string>;

const std::string hexTitle = "------------------ T -------------------";
const std::string hexHeader = "      0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F";
// 52 is the width of a full row: four characters for the row number and colon, then 16 times three
// for the bytes.
const std::string hexClosing(52, '-');

TEST(DebugDumpTest, HexDumpRows) {
    {
        LogCapture capture;
        // Without data the title, the header and the closing line are still printed.
        debugDumpHex("T", {});
        EXPECT_EQ(capture.lines(), (Lines{hexTitle, hexHeader, hexClosing}));
    }
    {
        // One byte more than a row holds, so the last one starts row 01. It is 16 * 15 = 240, or
        // F0, which still fits in a byte.
        std::vector<std::uint8_t> bytes(17);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 15);
        LogCapture capture;
        debugDumpHex("T", bytes);
        EXPECT_EQ(capture.lines(),
                  (Lines{hexTitle, hexHeader, "00 : 00 0F 1E 2D 3C 4B 5A 69 78 87 96 A5 B4 C3 D2 E1", "01 : F0",
                         hexClosing}));
    }
    {
        LogCapture capture;
        debugDumpHex("T", std::vector<std::uint8_t>(1024, 0xAB));
        const Lines lines = capture.lines();
        // 1024 / 16 = 64 rows, plus title, header and closing line. Rows start at index 2, so
        // index 65 is row 63, printed as 3F.
        ASSERT_EQ(lines.size(), 64u + 3u);
        EXPECT_EQ(lines[2].substr(0, 4), "00 :");
        EXPECT_EQ(lines[65].substr(0, 4), "3F :");
        EXPECT_EQ(lines[65].size(), 4u + 16u * 3u);
    }
    {
        LogCapture capture;
        debugDumpHex("T", std::vector<std::uint8_t>(4097, 1));
        const Lines lines = capture.lines();
        // 4097 bytes need 256 full rows and one more for the last byte. Row numbers are
        // hexadecimal with at least two digits, so row 256 widens to "100".
        ASSERT_EQ(lines.size(), 257u + 3u);
        EXPECT_EQ(lines[257], "FF : 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01");
        EXPECT_EQ(lines[258], "100 : 01");
    }
}

TEST(DebugDumpTest, PacketFields) {
    CommDataFormat packet;
    packet.packetNumber = 0x2A;
    packet.destination = 1;
    packet.reserved = 0;
    packet.commandLength = {0x03, 0x00};
    packet.funcNumber = 0xFC;
    packet.data = {0x10, 0xFF};
    packet.crc = {0xBE, 0xEF};
    LogCapture capture;
    debugDumpPacket("Send", packet);
    // Two-byte fields are printed in stored order, so a command length of 3 held low byte first
    // reads 0300. The start and end markers come from the record's defaults, as the test does not
    // set them.
    EXPECT_EQ(capture.lines(), (Lines{
                                   "-------- Send ---------",
                                   "startMarker    : 0F",
                                   "packetNumber   : 2A",
                                   "destination    : 01",
                                   "reserved       : 00",
                                   "commandLength  : 0300",
                                   "funcNumber     : FC",
                                   "data[00]       : 10",
                                   "data[01]       : FF",
                                   "crc            : BEEF",
                                   "endMarker      : F0",
                                   std::string(33, '-'),
                               }));
    capture.clear();
    packet.data.clear();
    debugDumpPacket("Empty", packet);
    // The twelve lines above less the two data lines.
    EXPECT_EQ(capture.lines().size(), 10u);  // no payload line
    packet.data.assign(101, 0);
    capture.clear();
    debugDumpPacket("Long", packet);
    // Seven lines come before the payload, so byte 100 is at index 7 + 100 = 107. Data indexes are
    // decimal, and a third digit pushes the colon along instead of being cut.
    EXPECT_EQ(capture.lines()[107], "data[100]       : 00");
}

TEST(DebugDumpTest, FirmwareBlockFields) {
    CommFirmwareFormat block;
    block.blockNumber = 1;
    block.blockCompare = 0xFE;
    block.fwData.assign(1024, 0x1A);
    block.crc = {0x0A, 0xB0};
    LogCapture capture;
    debugDumpFirmwareBlock("Block", block);
    // The block's content is reduced to its size, so 1024 bytes take one line.
    EXPECT_EQ(capture.lines(), (Lines{
                                   "-------- Block ---------",
                                   "stx            : 02",
                                   "blockNumber    : 01",
                                   "blockCompare   : FE",
                                   "data           : 1024 byte",
                                   "crc            : 0AB0",
                                   std::string(33, '-'),
                               }));
}

TEST(DebugDumpTest, AdjustDataOfANewRecordAndOfNegativeValues) {
    LogCapture capture;
    debugDumpAdjustData(LensAdjustData{});
    // The three focus lines share one label, so just their order tells them apart. The values are
    // the defaults of a new record.
    EXPECT_EQ(capture.lines(), (Lines{
                                   "----- Adjust Data Dump -----",
                                   "focus val   : [0, 0, 0, 0, 0, 0, 0, 0]",
                                   "focus val   : [0, 0, 0, 0, 0, 0, 0, 0]",
                                   "focus val   : [0, 0, 0, 0, 0, 0, 0, 0]",
                                   "manu enable : true",
                                   "manu val    : 2",
                                   "limit1 near : 0",
                                   "limit1 far  : 9",
                                   "limit1 mode : 1",
                                   "limit2 near : 0",
                                   "limit2 far  : 9",
                                   "limit2 mode : 1",
                                   "KX mode val : 2",
                                   std::string(28, '-'),
                               }));
    LensAdjustData d;
    d.focusZoomCenter = {-1, 2, -30, 4, 5, 6, 7, 30};
    d.isFullTimeManualEnable = false;
    capture.clear();
    debugDumpAdjustData(d);
    // Index 0 is the title and index 1 the first focus line, so the center values are the second
    // focus line.
    EXPECT_EQ(capture.lines()[2], "focus val   : [-1, 2, -30, 4, 5, 6, 7, 30]");
    EXPECT_EQ(capture.lines()[4], "manu enable : false");
}

}  // namespace
}  // namespace varnix
