/*
 * Pins down the bytes of the two kinds of frame sent to the adapter. Command packets are encoded,
 * decoded again and then damaged one byte at a time; firmware blocks are only encoded. Shape
 * faults, completeness and the CRC are asked for through separate calls. The tests share one small
 * command, and the fixed offsets used for its CRC and end mark hold only for its single data byte.
 */
#include "device/packet_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/crc.h"

namespace varnix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One data byte gives an 11-byte frame: data at offset 7, CRC at 8 and 9, end mark at 10.
CommDataFormat lensConnect() {
    CommDataFormat packet;
    packet.destination = raw(DestinationMachine::adapter);
    packet.funcNumber = raw(FunctionNumber::reqLensConnect);
    packet.data = {0x00};
    return packet;
}

TEST(PacketCodec, EncodesTheFrameAndDecodesItBack) {
    const Bytes frame = encodeCommandPacket(lensConnect(), 0x02);
    // The length field at offsets 4 and 5 holds 2, for the function byte 0xF8 and the one data
    // byte after it.
    const Bytes header{0x0F, 0x02, 0x01, 0x00, 0x02, 0x00, 0xF8, 0x00};
    ASSERT_EQ(Bytes(frame.begin(), frame.begin() + 8), header);
    EXPECT_EQ(frame.size(), 11u);
    EXPECT_EQ(frame.back(), 0xF0);
    EXPECT_EQ(checkCommandPacketCrc(frame), PacketCrcCheck::match);
    // The CRC of everything before it, low byte first.
    EXPECT_EQ(frame[8] + 256u * frame[9], Crc::calc(header));

    const auto decoded = decodeCommandPacket(frame);
    EXPECT_EQ(decoded.fault, PacketShapeFault::none);
    EXPECT_EQ(decoded.record.packetNumber, 0x02);
    EXPECT_EQ(decoded.record.destination, raw(DestinationMachine::adapter));
    EXPECT_EQ(decoded.record.funcNumber, raw(FunctionNumber::reqLensConnect));
    EXPECT_EQ(decoded.record.commandLength, (std::array<std::uint8_t, 2>{0x02, 0x00}));
    EXPECT_EQ(decoded.record.data, Bytes{0x00});
    EXPECT_EQ(sentFunctionNumber(frame), raw(FunctionNumber::reqLensConnect));
}

TEST(PacketCodec, ShapeFaultsInTheOrderTheyAreChecked) {
    const Bytes good = encodeCommandPacket(lensConnect(), 0x01);
    // Changes one byte in a copy, so the good frame stays intact for the other rows.
    auto with = [&](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b.at(at) = value;
        return b;
    };
    struct Case {
        std::string name;
        Bytes frame;
        PacketShapeFault fault;
        // Completeness depends on the byte count, not on valid marks. A length of 2 needs 2 + 9 =
        // 11 bytes; 3 needs 12, and a high byte of 1 makes it 258 and needs 267, so both of those
        // are still waiting for more.
        bool complete;
    };
    const Case cases[] = {
        {"good", good, PacketShapeFault::none, true},
        {"headerOnly", Bytes(good.begin(), good.begin() + 6), PacketShapeFault::tooShort, false},
        {"startMark", with(0, 0x0E), PacketShapeFault::startMark, true},
        {"zeroLength", with(4, 0x00), PacketShapeFault::length, true},
        {"lengthBeyondFrame", with(4, 0x03), PacketShapeFault::length, false},
        {"lengthHighByte", with(5, 0x01), PacketShapeFault::length, false},
        {"endMark", with(10, 0xF1), PacketShapeFault::endMark, true},
        // Bytes after the announced end are not part of the packet.
        {"trailingByte", [&] { Bytes b = good; b.push_back(0x55); return b; }(), PacketShapeFault::none, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeCommandPacket(c.frame).fault, c.fault) << c.name;
        EXPECT_EQ(isCommandPacketComplete(c.frame), c.complete) << c.name;
    }
}

TEST(PacketCodec, CrcCheckNamesTheByteThatDiffers) {
    const Bytes good = encodeCommandPacket(lensConnect(), 0x01);
    Bytes low = good;
    // Flipping a bit guarantees a different byte whatever the CRC happens to be.
    low.at(8) ^= 0x01;
    Bytes high = good;
    high.at(9) ^= 0x80;
    Bytes payload = good;
    payload.at(7) = 0x01;  // the CRC no longer fits the data
    EXPECT_EQ(checkCommandPacketCrc(low), PacketCrcCheck::lowByteDiffers);
    EXPECT_EQ(checkCommandPacketCrc(high), PacketCrcCheck::highByteDiffers);
    EXPECT_NE(checkCommandPacketCrc(payload), PacketCrcCheck::match);
    // Nine bytes stop after the low CRC byte, so there is no full CRC to compare.
    EXPECT_EQ(checkCommandPacketCrc(Bytes(good.begin(), good.begin() + 9)), PacketCrcCheck::unavailable);
}

TEST(PacketCodec, LengthBytesCountTheFunctionByte) {
    // The field holds the payload size plus one, low byte first: 255 becomes 256, written as 00
    // 01.
    EXPECT_EQ(commandLengthBytes(0), (std::array<std::uint8_t, 2>{0x01, 0x00}));
    EXPECT_EQ(commandLengthBytes(255), (std::array<std::uint8_t, 2>{0x00, 0x01}));
    EXPECT_EQ(commandLengthBytes(packetMaxPayload), (std::array<std::uint8_t, 2>{0xFF, 0xFF}));
    // These bytes begin like a firmware block, which has no function number to return.
    EXPECT_FALSE(sentFunctionNumber(Bytes{0x02, 0x01, 0xFE}));
}

TEST(PacketCodec, FirmwareBlockCarriesItsCrcHighByteFirst) {
    CommFirmwareFormat block;
    block.blockNumber = 3;
    // The complement is 255 minus the block number, here 255 - 3 = 252.
    block.blockCompare = 252;
    block.fwData = Bytes(firmwareBlockDataSize, firmwareBlockFill);
    const Bytes frame = encodeFirmwareBlock(block);
    ASSERT_EQ(frame.size(), firmwareBlockDataSize + 5);
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 3), (Bytes{0x02, 3, 252}));
    // The CRC covers the data alone, without the three leading bytes, and its byte order is the
    // reverse of a command packet's.
    const std::uint16_t crc = Crc::calc(block.fwData);
    EXPECT_EQ(frame[firmwareBlockDataSize + 3], crc >> 8);
    EXPECT_EQ(frame[firmwareBlockDataSize + 4], crc & 0xFF);
}

}  // namespace
}  // namespace varnix
