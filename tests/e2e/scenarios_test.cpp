#include <gtest/gtest.h>

#include "tests/demo/app_session.h"

namespace varnix::demo {
namespace {

TEST(AppSessionSmoke, FirstStartShowsTheLensScreen) {
    AppSession app;
    app.start();
    ASSERT_TRUE(app.waitForLensScreen());
    EXPECT_EQ(app.textOf("txtModelName"), QString::fromLatin1(demoLensModel));
}

}  // namespace
}  // namespace varnix::demo
