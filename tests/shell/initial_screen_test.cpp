#include "shell/initial_screen.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTranslator>

#include "startup_fixture.h"

namespace varnix::startup_test {
namespace {

const std::vector<std::pair<const char*, std::string_view>> textLabels = {
    {"txtNotConnect", InitialViewController::notConnectTextKey},
    {"txtNotConnect1", InitialViewController::notConnect1TextKey},
    {"txtNotConnect2", InitialViewController::notConnect2TextKey},
    {"txtNotConnectLens", InitialViewController::notConnectLensTextKey},
    {"txtNotConnectPC", InitialViewController::notConnectPCTextKey},
};

TEST(StartupTables, BothHoldEveryTextOfTheScreen) {
    for (const char* language : {"en", "ja"}) {
        QTranslator table;
        ASSERT_TRUE(table.load(QStringLiteral(":/i18n/startup_%1.qm").arg(QString::fromLatin1(language))))
            << language;
        for (const auto& [label, key] : textLabels) {
            EXPECT_FALSE(table.translate(nullptr, std::string(key).c_str()).isEmpty()) << language << ": " << key;
        }
    }
}

class InitialScreenTest : public StartupFixture {};

TEST_F(InitialScreenTest, ShowsItsFiveTextsAsPlainTextAndStartsItsController) {
    auto controller = makeController();
    {
        InitialScreen screen(controller);
        for (const auto& [name, key] : textLabels) {
            SCOPED_TRACE(name);
            auto* label = screen.findChild<QLabel*>(QString::fromLatin1(name));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->text(), localized(std::string(key).c_str()));
            EXPECT_NE(label->text(), QString::fromUtf8(key.data(), static_cast<int>(key.size())));
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
        EXPECT_FALSE(screen.findChild<QLabel*>(QStringLiteral("imgLens"))->pixmap().isNull());
        EXPECT_EQ(worker->starts, 1);
        EXPECT_EQ(worker->delegate(), controller);
    }
    // The controller outlives its widget (the worker thread holds it); its view writes then go nowhere.
    controller->viewDidLoad(nullptr);
    EXPECT_EQ(worker->delegate(), controller);
}

}  // namespace
}  // namespace varnix::startup_test
