// The adjustment file reader with any file contents; a file that loads is saved
// and loaded again, which must give the same settings.

#include <cstddef>
#include <cstdint>

#include "adjustment/adjust_file.h"
#include "device/device_info.h"
#include "fuzz_support.h"

namespace {

using namespace varnix;

// The settings a save keeps: a level of full-time manual focus that is off is
// stored as the marker 0.
LensAdjustData asSaved(LensAdjustData data) {
    if (!data.isFullTimeManualEnable) data.fullTimeManual = 0;
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const bool once = [] {
        // A lens with every feature: the save writes every value.
        LensBasicInfo lens;
        lens.isFocusZoomEnable = lens.isFullTimeManualEnable = lens.isFocusLimitEnable = lens.isKxModeEnable = true;
        LensBasicInfo::setShared(lens);
        return true;
    }();
    (void)once;
    fuzz::QuietLog quiet;
    const std::string input = fuzz::scratchFolder() + "/input.vxld";
    const std::string saved = fuzz::scratchFolder() + "/saved.vxld";
    fuzz::writeBytes(input, {bytes, size});

    LensAdjustData loaded;
    std::string model;
    std::string version;
    std::optional<platform::Error> error;
    const FileAccessErrorType result = loadAdjustData(loaded, input, model, version, error);
    fuzz::require((result == FileAccessErrorType::readError) == error.has_value(),
                  "a read error, and only a read error, carries its reason");
    if (result != FileAccessErrorType::noError || model.size() != 4 || version.size() != 4) {
        return 0;  // refused, or a model or version that a save refuses
    }

    std::optional<platform::Error> saveError;
    fuzz::require(saveAdjustData(loaded, saved, model, version, saveError), "loaded settings can be saved");
    LensAdjustData again;
    std::string modelAgain;
    std::string versionAgain;
    fuzz::require(loadAdjustData(again, saved, modelAgain, versionAgain, error) == FileAccessErrorType::noError,
                  "a saved file loads");
    fuzz::require(modelAgain == model && versionAgain == version, "model and version survive a save");
    fuzz::require(again == asSaved(loaded), "the settings survive a save");
    return 0;
}
