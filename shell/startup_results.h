#pragma once

#include <QImage>

namespace varnix {

// Where the lens's model information came from during the connection sequence.
enum class LensModelsInfoDataGetResult : int {
    notYet = 0,      // not settled yet (start value; set again when a lens connects)
    downloaded = 1,  // downloaded from the server just now
    localCopy = 2,   // the download failed; the copy saved earlier in the lens folder was used
    failed = 3,      // neither the download nor a saved copy
};

// The start-up screen's results that the lens screen and its tabs read: the three
// downloaded pictures and the origin of the lens's model information. Written on
// the downloader's callback threads, read on the main thread, hence guarded.
// A null QImage means "no picture".
class StartupResults {
public:
    static QImage downloadedLensImage();
    static QImage downloadedFocusAdjustmentImage();
    static QImage downloadedFocusLimitImage();
    static LensModelsInfoDataGetResult lensModelsInfoDataGetResult();

    static void setDownloadedLensImage(const QImage& image);
    static void setDownloadedFocusAdjustmentImage(const QImage& image);
    static void setDownloadedFocusLimitImage(const QImage& image);
    static void setLensModelsInfoDataGetResult(LensModelsInfoDataGetResult result);

    // The three pictures to none (the start-up screen's start and each lens connect).
    static void clearPictures();
    // Back to the start values: no pictures, notYet (for tests).
    static void reset();
};

}  // namespace varnix
