#pragma once

// Lenses, settings and the shown tab that the tabs' tests share.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

#include "device/lens_adjust_data.h"
#include "shell/startup_results.h"
#include "shell_test_support.h"
#include "tests/support/lens_fixtures.h"

namespace varnix::tabfixtures {

// Five zoom positions, close and middle columns only, range -10..20 (centre 5,
// so a disabled cell's centre is told from the 0 it stores).
inline LensBasicInfo fiveByTwoLens() {
    LensBasicInfo lens = testsupport::fullLens();
    lens.zoomCount = 5;
    lens.focusCount = 2;
    lens.focusMaximum = 20;
    lens.focusMinimum = -10;
    lens.focusDistance = {24, 35, 50, 70, 105, 0, 0, 0};
    return lens;
}

inline LensBasicInfo lensWithoutTable() {
    LensBasicInfo lens = testsupport::fullLens();
    lens.isFocusZoomEnable = false;
    return lens;
}

// Distinct in-range values in every element of the focus adjustment table:
// close r + 1, middle -(r + 1), infinity r + 10.
inline LensAdjustData distinctValues() {
    LensAdjustData data;
    for (std::size_t r = 0; r < LensAdjustData::Row{}.size(); ++r) {
        data.focusZoomClose[r] = static_cast<int>(r) + 1;
        data.focusZoomCenter[r] = -static_cast<int>(r) - 1;
        data.focusZoomInfinite[r] = static_cast<int>(r) + 10;
    }
    return data;
}

// A tab test starts with the English texts and no downloaded pictures.
class TabTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::useEnglishTable();
        StartupResults::reset();
    }
};

// The connected lens and the working settings, as a tab made now reads them.
inline void useLens(const LensBasicInfo& lens, const LensAdjustData& settings) {
    LensBasicInfo::setShared(lens);
    LensAdjustData::working().set(settings);
}

// The tab as the lens screen makes it, with the shared instances, shown.
template <typename Tab>
std::unique_ptr<Tab> showTab(const LensBasicInfo& lens, const LensAdjustData& settings) {
    useLens(lens, settings);
    auto tab = std::make_unique<Tab>();
    tab->show();
    return tab;
}

}  // namespace varnix::tabfixtures
