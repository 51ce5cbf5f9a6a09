#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "platform/dispatch.h"

// Widget tests need one QApplication; the offscreen platform unless a display is wanted.
int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    varnix::platform::mainQueue().bindToCurrentThread();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
