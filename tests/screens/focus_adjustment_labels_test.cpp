// Where the rows' zoom labels are drawn, found by their ink in the rendered
// row header: with the default font and with the Japanese desktop's (Noto Sans
// CJK, whose tall line box put them low when the line box was centred).

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QHeaderView>
#include <QImage>
#include <QTableWidget>
#include <cmath>
#include <iostream>

#include "device/lens_adjust_data.h"
#include "screens/focus_adjustment_tab.h"
#include "shell/app_delegate.h"
#include "shell/startup_results.h"
#include "shell_test_support.h"
#include "tests/support/lens_fixtures.h"

namespace varnix {
namespace {

TEST(FocusAdjustmentZoomLabels, SitCentredOnTheirRowsClearOfTheRightEdge) {
    testsupport::useEnglishTable();
    StartupResults::reset();
    AppDelegate delegate;
    LensBasicInfo lens = testsupport::fullLens();
    lens.zoomCount = 4;
    lens.focusDistance = {18, 24, 105, 1000, 0, 0, 0, 0};
    LensBasicInfo::setShared(lens);
    LensAdjustData::working().set(LensAdjustData{});

    for (const char* family : {"", "Noto Sans CJK JP"}) {
        SCOPED_TRACE(family);
        FocusAdjustmentTab tab;
        if (*family != '\0') {
            if (!QFontDatabase::families().contains(QString::fromLatin1(family))) {
                std::cout << "not installed, left out: " << family << std::endl;
                continue;
            }
            tab.setFont(QFont(QString::fromLatin1(family)));
        }
        tab.resize(760, 360);
        tab.show();
        QApplication::processEvents();
        QHeaderView* header = tab.mainTable()->verticalHeader();
        const QImage image = header->viewport()->grab().toImage();
        ASSERT_EQ(image.width(), header->viewport()->width());  // one pixel per unit

        for (int row = 0; row < lens.zoomCount; ++row) {
            SCOPED_TRACE(row);
            const QRect section(0, header->sectionViewportPosition(row), image.width(), header->sectionSize(row));
            const QRect inside = section.adjusted(2, 2, -2, -2);  // the border lines left out
            int top = -1;
            int bottom = -1;
            int right = -1;
            for (int y = inside.top(); y <= inside.bottom(); ++y) {
                for (int x = inside.left(); x <= inside.right(); ++x) {
                    if (qGray(image.pixel(x, y)) < 128) {
                        top = top < 0 ? y : top;
                        bottom = y;
                        right = std::max(right, x);
                    }
                }
            }
            ASSERT_GE(top, 0) << "no label drawn";
            // Digits stand on the baseline: it is their ink that has to be centred,
            // to the half pixel (the CJK font's line box, centred, left it a whole
            // pixel low at this size).
            const double inkCentre = (top + bottom) / 2.0;
            const double sectionCentre = section.top() + (section.height() - 1) / 2.0;
            EXPECT_LE(std::abs(inkCentre - sectionCentre), 0.5)
                << top << ".." << bottom << " in " << section.top() << ".." << section.bottom();
            EXPECT_GE(section.right() - right, 6);
        }
    }
}

}  // namespace
}  // namespace varnix
