/*
 * Checks the start-up screen's widget against its translation tables, its controller and the
 * display's scaling. One table pairs the object names of the text labels with their localization
 * keys, and both the translation check and the widget check walk it. The picture check needs a
 * process of its own, because Qt takes the scale factor from the environment when the application
 * starts. InitialScreenScaled therefore runs this same executable again with a changed environment
 * and a filter for the one fixture test, which skips itself in an ordinary run.
 */
#include "shell/initial_screen.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QProcess>
#include <QTranslator>

#include "tests/shell/controllers/startup_fixture.h"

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
            // The table is asked directly, without being installed, and gives an empty string for
            // a key it lacks, so a gap in one language cannot be hidden by the other.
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
            // If localized() handed the key back untranslated, the comparison above would still
            // pass; this one would not.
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

constexpr const char* scaledRunVariable = "VARNIX_STARTUP_SCALED_RUN";

// Runs inside the test below, with the interface scaled to twice its size.
TEST_F(InitialScreenTest, ThePicturesKeepTheirSizeOnAScaledScreen) {
    if (!qEnvironmentVariableIsSet(scaledRunVariable)) {
        GTEST_SKIP() << "runs inside InitialScreenScaled.PicturesKeepTheirSize";
    }
    InitialScreen screen(makeController());
    // A ratio other than 2 would mean that the scaling never took effect, and the picture checks
    // below would prove nothing.
    ASSERT_EQ(screen.devicePixelRatioF(), 2.0);
    for (const char* name : {"imgLens", "imgComputer"}) {
        SCOPED_TRACE(name);
        const QPixmap picture = screen.findChild<QLabel*>(QString::fromLatin1(name))->pixmap();
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.devicePixelRatio(), 2.0);
        // Sharp at the screen's pixels, and no larger on screen than at a ratio of 1.
        EXPECT_LE(picture.deviceIndependentSize().width(), 150.0);
        // At a ratio of 2, a height of 150 here stands for up to 300 pixels in the pixmap.
        EXPECT_LE(picture.deviceIndependentSize().height(), 150.0);
    }
}

TEST(InitialScreenScaled, PicturesKeepTheirSize) {
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(scaledRunVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=InitialScreenTest.ThePicturesKeepTheirSizeOnAScaledScreen")});
    ASSERT_TRUE(run.waitForFinished(30000));
    const std::string output = run.readAll().toStdString();
    EXPECT_EQ(run.exitCode(), 0) << output;
    // A skipped test still leaves exit code 0, so the output has to show that the child really ran
    // the checks.
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

}  // namespace
}  // namespace varnix::startup_test
