/*
 * Builds the data that the simulated adapter and the test server present to the program. One
 * DemoVersions value feeds both sides: prepareAdapter() turns it into the BCD bytes the devices
 * report, and fillServer() writes it into the model records, the firmware parts and the firmware
 * file names, so these agree with each other. Pictures are drawn in memory and encoded as PNG, and
 * firmware is generated in plain form, then enciphered for the server.
 */
#include "tests/demo/demo_content.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <array>

#include "tests/support/firmware_test_file.h"

namespace varnix::demo {
namespace {

// "0105" -> {0x01, 0x05}: the two BCD bytes a device reports for a version.
std::array<std::uint8_t, 2> bcdBytes(const std::string& version) {
    // Each digit fills four bits: '1' and '2' give (1 << 4) | 2 = 0x12. A version shorter than
    // four characters makes at() throw, further characters are ignored, and non-digits are not
    // checked.
    auto pair = [&](std::size_t at) {
        const int high = version.at(at) - '0';
        const int low = version.at(at + 1) - '0';
        return static_cast<std::uint8_t>((high << 4) | low);
    };
    return {pair(0), pair(2)};
}

std::vector<std::uint8_t> pngBytes(const QImage& image) {
    QByteArray bytes;
    // The buffer writes straight into bytes, which therefore has to be declared first and outlive
    // it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

std::string xmlDocument(const char* root, const std::string& record) {
    // The record goes in without escaping, so it must not contain characters that XML treats as
    // markup.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + root + ">" + record + "</" + root + ">";
}

// One part of plain firmware for a device.
testsupport::FwBytes plainFirmwareOf(std::uint8_t targetDevice, const std::string& version, std::size_t size) {
    testsupport::TestFirmwarePart part;
    // Device 0 is the lens and 1 the adapter, as plainFirmware() passes them.
    part.targetDevice = targetDevice;
    part.targetArea = 0;
    part.data = testsupport::patternBytes(size, targetDevice == 0 ? 7 : 3);
    part.version = bcdBytes(version);
    return testsupport::makePlainFirmware({part});
}

constexpr std::size_t adapterFirmwareSize = 64 * 1024;
constexpr std::size_t lensFirmwareSize = 256 * 1024;

}  // namespace

std::vector<std::uint8_t> plainFirmware(bool forLens, const DemoVersions& versions) {
    return forLens ? plainFirmwareOf(0, versions.lensOnServer, lensFirmwareSize)
                   : plainFirmwareOf(1, versions.adapterOnServer, adapterFirmwareSize);
}

void prepareAdapter(sim::SimulatedAdapter& adapter, const DemoVersions& versions) {
    const auto adapterBytes = bcdBytes(versions.adapterOnDevice);
    const auto lensBytes = bcdBytes(versions.lensOnDevice);
    adapter.setAdapterBasicInfo(sim::SimulatedAdapter::defaultAdapterBasicInfo(adapterBytes[0], adapterBytes[1], 1));
    adapter.setLensBasicInfo(sim::SimulatedAdapter::defaultLensBasicInfo(lensBytes[0], lensBytes[1]));
    adapter.setNewAdapterFirmwareVersion(bcdBytes(versions.adapterOnServer));
    adapter.setNewLensFirmwareVersion(bcdBytes(versions.lensOnServer));
    // Mounts the lens whatever was set before; a caller that wants none has to unmount it after
    // this call.
    adapter.setLensMounted(true);
}

std::string adapterRecord(const DemoVersions& versions) {
    return "2026/11/02 10:00:00," + versions.adapterOnServer + "," + testsupport::testDecodeKey;
}

// The fields are told apart by position alone: 4 + 4 + 2 + 8 + 2 + 2 + 4 + 1 = 27. A comma inside
// the model or machine name would add a field and shift those behind it.
std::string lensRecord(const DemoVersions& versions) {
    // Date, model, machine name, firmware, the four feature flags (zoom, limiter,
    // full-time manual, KX), zoom and focus counts, eight focus lengths, the focus
    // range, limiter count and steps, the four limiter defaults, the decode key.
    return std::string("2026/11/02 10:00:00,") + demoLensModel + "," + demoMachineName + "," + versions.lensOnServer +
           ",true,true,true,true,8,3,24,28,35,50,70,85,105,135,30,-30,2,10,0,9,0,9," + testsupport::testDecodeKey;
}

std::vector<std::uint8_t> lensPicturePng() {
    QImage image(240, 240, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so without this the corners outside the barrel would
    // hold random data.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient barrel(QPointF(120, 120), 118);
    barrel.setColorAt(0.0, QColor(70, 70, 74));
    barrel.setColorAt(1.0, QColor(20, 20, 22));
    painter.setBrush(barrel);
    painter.setPen(QPen(QColor(110, 110, 116), 3));
    painter.drawEllipse(QPointF(120, 120), 116, 116);
    painter.setPen(QPen(QColor(150, 150, 156), 2));
    // Without clearing the brush, this ring would be filled with the barrel gradient again.
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(120, 120), 92, 92);
    QRadialGradient glass(QPointF(100, 95), 80);
    glass.setColorAt(0.0, QColor(120, 150, 210));
    glass.setColorAt(0.6, QColor(30, 40, 90));
    glass.setColorAt(1.0, QColor(10, 10, 30));
    painter.setBrush(glass);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(120, 120), 72, 72);
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.drawEllipse(QPointF(95, 92), 16, 10);
    // Painting has to end before the image is encoded, as the painter still holds it until then.
    painter.end();
    return pngBytes(image);
}

std::vector<std::uint8_t> focusScalePng(bool limiter) {
    // Drawn at 392 x 45; the scale runs from 40 to 352.
    QImage image(392, 45, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Marks only, no lettering: the pictures are made before any font is available.
    painter.setPen(QPen(QColor(40, 40, 40), 1.5));
    for (int i = 0; i <= 12; ++i) {
        // The marks stand 312 / 12 = 26 apart: i = 3 gives 40 + 78 = 118. Those at i = 0, 3, 6, 9
        // and 12 are drawn longer, down to 22 instead of 14.
        const double x = 40.0 + 312.0 * i / 12.0;
        painter.drawLine(QPointF(x, 4), QPointF(x, i % 3 == 0 ? 22 : 14));
    }
    painter.setPen(QPen(limiter ? QColor(200, 90, 30) : QColor(30, 110, 200), 2));
    painter.drawLine(QPointF(40, 38), QPointF(352, 38));
    painter.end();
    return pngBytes(image);
}

void fillServer(testsupport::HttpTestServer& server, const DemoVersions& versions) {
    const std::string model = demoLensModel;
    server.putFile("adapter/varnixinfo.xml", xmlDocument("varnixinfo", adapterRecord(versions)));
    server.putFile("lens/lensinfo_" + model + "E0.xml", xmlDocument("lensinfo", lensRecord(versions)));
    server.putFile("lens/Lensimage_" + model + "E0.png", lensPicturePng());
    server.putFile("lens/FocusAdjustment_" + model + ".png", focusScalePng(false));
    server.putFile("lens/FocusLimit_" + model + ".png", focusScalePng(true));
    // The version in the file name is the one the record above names. With adapterOnServer "0201"
    // the file is adapter/QZ317_0201.vxfw, so changing one without the other would leave the
    // record pointing at no file.
    server.putFile("adapter/QZ317_" + versions.adapterOnServer + ".vxfw",
                   testsupport::encipherFirmware(plainFirmware(false, versions)));
    server.putFile("lens/" + model + "E0_" + versions.lensOnServer + ".vxfw",
                   testsupport::encipherFirmware(plainFirmware(true, versions)));
}

}  // namespace varnix::demo
