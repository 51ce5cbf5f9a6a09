/*
 * Turns lens adjustment settings into one comma-separated line of text and back again. Saving
 * checks the two 4-byte fields, builds the whole line in memory and only then hands it to the
 * atomic file write. Loading runs the other way: read, check the encoding, split, check the header
 * elements, then store the numbers straight into the caller's object. Elements are known by
 * position alone, so the order in buildLine and the fixed indexes in loadAdjustData must change
 * together. The path helpers at the end work on text only and don't touch the file system.
 */
#include "adjustment/adjust_file.h"

#include <algorithm>
#include <vector>

#include "device/debug_dump.h"
#include "platform/clock.h"
#include "platform/comma_fields.h"
#include "platform/debug_log.h"
#include "platform/file_system.h"
#include "platform/integer_text.h"
#include "platform/utf8.h"

namespace varnix {
namespace {

using Int = LensAdjustData::Int;

// strftime form of LensAdjustData::dateFormatStr.
constexpr const char* fileDatePattern = "%Y%m%d%H%M%S";
constexpr std::size_t modelNameBytes = 4;
constexpr std::size_t versionBytes = 4;
// Saving measures the version in bytes, while loading counts its code points against this value.
constexpr std::size_t versionCharacters = 4;
// An adjustment file has under 200 bytes; anything far larger is not one.
constexpr std::size_t largestFileBytes = 1024 * 1024;

// The path goes into failingUrl as it stands, with no scheme added.
platform::Error adjustFileError(AdjustFileErrorCode code, std::string description, const std::string& path) {
    platform::Error error;
    error.domain = std::string(adjustFileErrorDomain);
    error.code = static_cast<int>(code);
    error.description = std::move(description);
    error.failingUrl = path;
    return error;
}

// Builds the line element by element, putting the commas in itself. A setting that doesn't apply
// still adds its zeros, which keeps every later element at its fixed index.
class LineBuilder {
public:
    void add(std::string_view element) {
        // An empty text means no element has been added yet, so the first one must not be empty or
        // the comma after it would be missing.
        if (!text_.empty()) {
            text_ += ',';
        }
        text_ += element;
    }
    void add(Int value) { add(std::to_string(value)); }
    void addZeros(int count) {
        for (int i = 0; i < count; ++i) {
            add(std::string_view("0"));
        }
    }
    // Adds row.size() elements whatever the lens supports. With a zoomCount of 5 and a row of 8,
    // the first five values are written and then three zeros; with written false, all eight are
    // zeros.
    void addRow(const LensAdjustData::Row& row, bool written, int zoomCount) {
        // The clamp turns a negative zoomCount into 0 and caps a large one at zoomCountMax.
        const Int used = written ? std::clamp<Int>(zoomCount, 0, zoomCountMax) : 0;
        for (std::size_t i = 0; i < row.size(); ++i) {
            add(static_cast<Int>(i) < used ? row[i] : 0);
        }
    }
    void addLimiter(Int near, Int far, Int mode, bool written) {
        if (written) {
            add(near);
            add(far);
            add(mode);
        } else {
            addZeros(3);
        }
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Adds 4 header elements, three rows of 8, 2 for full-time manual, two limiters of 3 and 1 for
// kxMode: 4 + 24 + 2 + 6 + 1 = 37.
std::string buildLine(const LensAdjustData& d, const LensBasicInfo& lens, const std::string& date,
                      const std::string& modelName, const std::string& version) {
    LineBuilder line;
    line.add(LensAdjustData::identifier);
    line.add(date);
    line.add(modelName);
    line.add(version);

    const bool zoom = lens.isFocusZoomEnable;
    // Rows are enabled in the order close, center, infinite. A focusCount of 2 writes the first
    // two and fills the third with zeros.
    line.addRow(d.focusZoomClose, zoom && lens.focusCount > 0, lens.zoomCount);
    line.addRow(d.focusZoomCenter, zoom && lens.focusCount > 1, lens.zoomCount);
    line.addRow(d.focusZoomInfinite, zoom && lens.focusCount > 2, lens.zoomCount);

    // Both the lens and the setting must have it enabled. Otherwise the flag and the value are
    // both "0", so a value held while the setting is off isn't kept in the file.
    if (lens.isFullTimeManualEnable && d.isFullTimeManualEnable) {
        line.add(std::string_view("1"));
        line.add(d.fullTimeManual);
    } else {
        line.addZeros(2);
    }

    const bool limits = lens.isFocusLimitEnable;
    line.addLimiter(d.focusLimitFirstNear, d.focusLimitFirstFar, d.focusLimitFirstMode,
                    limits && lens.focusLimitCount >= 1);
    // With a focusLimitCount of 1, only the first limiter keeps its values and this one becomes
    // three zeros.
    line.addLimiter(d.focusLimitSecondNear, d.focusLimitSecondFar, d.focusLimitSecondMode,
                    limits && lens.focusLimitCount >= 2);

    line.add(lens.isKxModeEnable ? d.kxMode : 0);
    return line.text();
}

// Stores elements [first, first + fields.size()) into the fields in order;
// false at the first element that is not an integer.
bool storeIntegers(const std::vector<std::string_view>& elements, std::size_t first,
                   std::initializer_list<Int*> fields) {
    // The index isn't checked against the vector, so the caller must have verified the element
    // count first.
    std::size_t index = first;
    for (Int* field : fields) {
        const auto value = platform::integerFromText(elements[index++]);
        if (!value) {
            return false;
        }
        *field = *value;
    }
    return true;
}

// Writes into the row as it parses, so a bad element at i leaves the new values in row[0] to row[i
// - 1] and the old ones from row[i] on.
bool storeRow(const std::vector<std::string_view>& elements, std::size_t first, LensAdjustData::Row& row) {
    for (std::size_t i = 0; i < row.size(); ++i) {
        const auto value = platform::integerFromText(elements[first + i]);
        if (!value) {
            return false;
        }
        row[i] = *value;
    }
    return true;
}

}  // namespace

std::optional<FileAccessErrorType> fileAccessErrorTypeFromRaw(int rawValue) {
    // The bounds follow the enum's values 0 to 3, so a new enumerator needs this range widened, or
    // its raw value gives nullopt.
    if (rawValue < 0 || rawValue > 3) {
        return std::nullopt;
    }
    return static_cast<FileAccessErrorType>(rawValue);
}

bool saveAdjustData(const LensAdjustData& data, const std::string& path, const std::string& modelName,
                    const std::string& version, std::optional<platform::Error>& error) {
    return saveAdjustData(data, LensBasicInfo::shared(), path, modelName, version, error);
}

bool saveAdjustData(const LensAdjustData& data, const LensBasicInfo& lens, const std::string& path,
                    const std::string& modelName, const std::string& version, std::optional<platform::Error>& error) {
    // Clears an error left from an earlier call, so that a successful save ends with none.
    error.reset();
    debugDumpAdjustData(data);
    const std::string date = platform::formatLocalTime(platform::now(), fileDatePattern);

    // size() counts bytes, so a four-character name with one two-byte character has 5 and is
    // refused.
    if (modelName.size() != modelNameBytes || version.size() != versionBytes) {
        // Nothing is written; the caller still gets a reason it can show.
        error = adjustFileError(AdjustFileErrorCode::badModelOrVersion,
                                "The lens model name and firmware version must be 4 bytes long (model \"" +
                                    modelName + "\", version \"" + version + "\").",
                                path);
        return false;
    }

    const std::string text = buildLine(data, lens, date, modelName, version);
    if (auto failure = platform::writeFileAtomically(path, text)) {
        // Logged before the move below, after which the description can no longer be relied on.
        logPlainLine(failure->description);
        error = std::move(failure);
        return false;
    }
    logPlainLine("[Save Data] Length = " + std::to_string(text.size()));
    return true;
}

FileAccessErrorType loadAdjustData(LensAdjustData& data, const std::string& path, std::string& modelName,
                                   std::string& version, std::optional<platform::Error>& error) {
    error.reset();
    std::string text;
    if (auto failure = platform::readWholeFile(path, text, largestFileBytes)) {
        error = std::move(failure);
        return FileAccessErrorType::readError;
    }
    // Checked before splitting because the later length checks count code points.
    if (!platform::isValidUtf8(text)) {
        error = adjustFileError(AdjustFileErrorCode::notUtf8,
                                "The file \"" + path + "\" could not be read as UTF-8 text.", path);
        return FileAccessErrorType::readError;
    }
    logPlainLine("[Load Data] Length = " + std::to_string(text.size()));

    // Split one element past the expected count, so that a longer line still shows as wrong.
    const auto expected = static_cast<std::size_t>(LensAdjustData::fileDataCount);
    // The elements are views into text, so text must stay alive and unchanged while they are used.
    const auto elements = platform::splitCommaFields(text, expected);
    if (elements.size() != expected) {
        // A split that stopped early can't give the true count, so the commas are counted instead:
        // 39 commas are logged as 40 elements.
        const std::size_t found = elements.size() <= expected ? elements.size()
                                                              : 1 + static_cast<std::size_t>(std::count(
                                                                        text.begin(), text.end(), ','));
        logPlainLine("[Load Data] Element Error : " + std::to_string(found));
        return FileAccessErrorType::formatError;
    }
    // Only the length of the date is checked; its characters aren't parsed and the date isn't
    // handed back.
    if (platform::utf8CodePointCount(elements[1]) != LensAdjustData::dateFormatStr.size()) {
        logPlainLine("[Load Data] Date Error : " + std::string(elements[1]));
        return FileAccessErrorType::formatError;
    }
    modelName = std::string(elements[2]);
    version = std::string(elements[3]);
    if (platform::utf8CodePointCount(elements[3]) != versionCharacters) {
        return FileAccessErrorType::formatError;
    }
    // Tested after the date and version, so a file that fails several checks logs only the first;
    // the result is formatError in each case.
    if (elements[0] != LensAdjustData::identifier) {
        logPlainLine("[Load Data] Identifier Error " + std::string(LensAdjustData::identifier) + " : " +
                     std::string(elements[0]));
        return FileAccessErrorType::formatError;
    }

    // Each row takes 8 elements, hence the starts 4, 12 and 20, with the flag next at 28. The ||
    // stops at the first bad row, leaving later rows untouched.
    if (!storeRow(elements, 4, data.focusZoomClose) || !storeRow(elements, 12, data.focusZoomCenter) ||
        !storeRow(elements, 20, data.focusZoomInfinite)) {
        return FileAccessErrorType::valueError;
    }
    // Compared as text, not parsed, so "01" is a valueError here.
    if (elements[28] == "1") {
        data.isFullTimeManualEnable = true;
    } else if (elements[28] == "0") {
        data.isFullTimeManualEnable = false;
    } else {
        return FileAccessErrorType::valueError;
    }
    // Eight fields from index 29 end at 36, the last of the 37 elements. The list must follow the
    // order in which buildLine writes them.
    if (!storeIntegers(elements, 29,
                       {&data.fullTimeManual, &data.focusLimitFirstNear, &data.focusLimitFirstFar,
                        &data.focusLimitFirstMode, &data.focusLimitSecondNear, &data.focusLimitSecondFar,
                        &data.focusLimitSecondMode, &data.kxMode})) {
        return FileAccessErrorType::valueError;
    }
    debugDumpAdjustData(data);
    return FileAccessErrorType::noError;
}

std::string pathExtension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // Cutting at the last slash keeps a dot in a folder name from counting: "a.b/file" has no
    // extension.
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // A leading dot marks a hidden name, so ".vxld" gives an empty result. A trailing dot, as in
    // "name.", also gives one, through the substr below.
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    return std::string(name.substr(dot + 1));
}

std::string pathWithAdjustExtension(std::string_view path) {
    if (pathExtension(path) == adjustDataExtension) {
        return std::string(path);
    }
    // Appends and never replaces: "lens.txt" becomes "lens.txt.vxld", and "lens.VXLD" becomes
    // "lens.VXLD.vxld".
    return std::string(path) + "." + std::string(adjustDataExtension);
}

}  // namespace varnix
