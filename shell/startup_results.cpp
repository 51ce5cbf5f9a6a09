/*
 * Keeps the start-up results in one process-wide record behind a single mutex. Each static call
 * locks, copies a value in or out and unlocks, so a caller ends up with its own QImage and never
 * with a reference into the record. Two calls in a row are not one atomic step.
 */
#include "shell/startup_results.h"

#include <mutex>

namespace varnix {
namespace {

struct Results {
    std::mutex mutex;
    QImage lensImage;
    QImage focusAdjustmentImage;
    QImage focusLimitImage;
    LensModelsInfoDataGetResult getResult = LensModelsInfoDataGetResult::notYet;
};

// Made on first use, living for the run.
Results& results() {
    static Results instance;
    return instance;
}

// The member pointer picks the picture, so the three getters share one locked path. The return
// value is copied before the guard is destroyed, hence still under the lock.
QImage read(QImage Results::*field) {
    auto& r = results();
    std::lock_guard lock(r.mutex);
    return r.*field;
}

void write(QImage Results::*field, const QImage& image) {
    auto& r = results();
    std::lock_guard lock(r.mutex);
    r.*field = image;
}

}  // namespace

QImage StartupResults::downloadedLensImage() { return read(&Results::lensImage); }
QImage StartupResults::downloadedFocusAdjustmentImage() { return read(&Results::focusAdjustmentImage); }
QImage StartupResults::downloadedFocusLimitImage() { return read(&Results::focusLimitImage); }

LensModelsInfoDataGetResult StartupResults::lensModelsInfoDataGetResult() {
    auto& r = results();
    std::lock_guard lock(r.mutex);
    return r.getResult;
}

void StartupResults::setDownloadedLensImage(const QImage& image) { write(&Results::lensImage, image); }
void StartupResults::setDownloadedFocusAdjustmentImage(const QImage& image) {
    write(&Results::focusAdjustmentImage, image);
}
void StartupResults::setDownloadedFocusLimitImage(const QImage& image) { write(&Results::focusLimitImage, image); }

void StartupResults::setLensModelsInfoDataGetResult(LensModelsInfoDataGetResult result) {
    auto& r = results();
    std::lock_guard lock(r.mutex);
    r.getResult = result;
}

void StartupResults::clearPictures() {
    auto& r = results();
    std::lock_guard lock(r.mutex);
    r.lensImage = QImage();
    r.focusAdjustmentImage = QImage();
    r.focusLimitImage = QImage();
}

// Locks twice, since clearPictures locks for itself and a std::mutex may not be locked again by
// its holder. A reader in between sees no pictures beside the old result.
void StartupResults::reset() {
    clearPictures();
    setLensModelsInfoDataGetResult(LensModelsInfoDataGetResult::notYet);
}

}  // namespace varnix
