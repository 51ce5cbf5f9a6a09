/*
 * Tests the about window: its texts and version, its title in two languages, and the opening of
 * the licence document. The fixture replaces the two ways out of the program, the alert and the
 * URL opener, with recorders, so a test can tell whether the document went to the viewer or an
 * alert was raised. Whichever happens, the window has to stay open. One further test checks that
 * closing a window leaves an unrelated modal run going.
 */
#include "shell/about_window.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <vector>

#include "shell/alert_dialog.h"
#include "shell/localization.h"
#include "shell/main_queue_binding.h"
#include "shell/progress_panel.h"
#include "shell_test_support.h"
#include "varnix/compiled_settings.h"

namespace varnix {
namespace {

class AboutWindowTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::useEnglishTable(); }

    // Records every alert instead of running it.
    std::vector<DialogId> alerts_;
    // Stands in for running the alert and answers with the first button. It is declared after
    // alerts_, so it is destroyed first and cannot record into a vector that is already gone.
    // Reading the id requires that the alert has been filled.
    ScopedAlertResponder responder_{[this](const AlertDialog& alert) -> std::optional<int> {
        alerts_.push_back(*alert.dialogId());
        return 0;
    }};
    std::vector<QUrl> opened_;
    // Makes an opener that notes the URL and returns the given result; false plays a viewer that
    // could not be started. It refers to the fixture and must not outlive it.
    UrlOpener recordingOpener(bool succeeds) {
        return [this, succeeds](const QUrl& url) {
            opened_.push_back(url);
            return succeeds;
        };
    }
};

TEST_F(AboutWindowTest, TextsAndTheVersionOfTheBuild) {
    ViewControllerAboutApp about(recordingOpener(true));
    EXPECT_EQ(about.aboutTitleText, localized("aboutTitle"));
    EXPECT_EQ(about.appNameText, localized("appName"));
    EXPECT_EQ(about.aboutCopyrightText, localized("aboutCopyright"));
    EXPECT_EQ(about.licenseFileNameText, localized("licenseFileName"));
    EXPECT_EQ(about.licenceButton()->text(), localized("aboutBtnLicense"));
    // The words and the number follow each other directly.
    EXPECT_EQ(about.txtAppVersion()->text(), localized("aboutVersion") + QString::fromUtf8(settings::versionString));
    // Compared with a literal and not with the setting, so a new version number has to be entered
    // here as well.
    EXPECT_EQ(ViewControllerAboutApp::applicationVersion(), QStringLiteral("1.0.0"));
    EXPECT_EQ(about.palette().color(QPalette::Window), QColor(Qt::white));
}

// A window manager lists the window by its title: it names the program, while the
// labels inside keep the program's description.
TEST_F(AboutWindowTest, TheTitleBarNamesTheProgramInBothLanguages) {
    const struct {
        QLocale::Language language;
        const char* title;
        const char* description;
    } cases[] = {
        {QLocale::English, "About Varnix Utility", "Lens adjustment and firmware utility"},
        {QLocale::Japanese, "Varnix Utility について", "レンズ調整・ファームウェアユーティリティ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Replaces the table installed by SetUp. The window is built afterwards because its texts
        // are looked up in the table installed at that time.
        ASSERT_TRUE(installLocalization(QLocale(c.language)));
        auto window = makeAboutWindow(recordingOpener(true));
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.title));
        QStringList labels;
        for (const QLabel* label : window->findChildren<QLabel*>()) labels << label->text();
        EXPECT_TRUE(labels.contains(QString::fromUtf8(c.description))) << labels.join(u'|').toStdString();
    }
}

TEST_F(AboutWindowTest, LicenceOpensInTheViewerWithoutAnAlert) {
    auto window = makeAboutWindow(recordingOpener(true));
    auto* about = window->findChild<ViewControllerAboutApp*>();
    ASSERT_NE(about, nullptr);
    window->show();
    about->licenceButton()->click();
    ASSERT_EQ(opened_.size(), 1u);
    // The viewer is another program and needs a real file, so the URL must name a local one; the
    // test then opens it and checks for the "%PDF-" mark at the start of a PDF.
    EXPECT_TRUE(opened_[0].isLocalFile());
    QFile document(opened_[0].toLocalFile());
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    EXPECT_TRUE(document.read(5) == "%PDF-");
    EXPECT_TRUE(document.fileName().endsWith(QStringLiteral("/license.pdf")));
    EXPECT_TRUE(alerts_.empty());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(AboutWindowTest, AViewerThatFailsShowsTheLicenceAlert) {
    auto window = makeAboutWindow(recordingOpener(false));
    window->show();
    window->findChild<ViewControllerAboutApp*>()->openLicenseAgreement();
    EXPECT_EQ(opened_.size(), 1u);
    // The opener was called once and returned false, and that result alone must lead to the alert.
    EXPECT_EQ(alerts_, std::vector<DialogId>{DialogId::dialogOpenLicense});
    EXPECT_TRUE(window->isVisible());
}

TEST_F(AboutWindowTest, AMissingLicenceDocumentShowsTheAlertAndKeepsTheWindow) {
    ModalWindowController window;
    // The window is the parent and deletes the view, so the plain new needs no matching delete.
    auto* about = new ViewControllerAboutApp(recordingOpener(true), QStringLiteral(":/no-such-folder"), &window);
    window.show();
    about->openLicenseAgreement();
    // A missing document is noticed before the opener is called: the opener would have succeeded,
    // yet it has recorded nothing.
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(alerts_, std::vector<DialogId>{DialogId::dialogOpenLicense});
    EXPECT_TRUE(window.isVisible());
}

TEST(AboutLicenceName, OnlyAPlainFileNameNamesTheDocument) {
    // Letters of any script, combining marks, digits, "-", "_" and single inner dots pass. Path
    // separators, blanks, a leading dot, two dots in a row and the empty name do not. U+2215 only
    // looks like a slash and is refused as well.
    const std::pair<const char*, bool> cases[] = {
        {"license", true},     {"license_ja", true},   {"License-2.1", true},
        {"../license", false}, {"/etc/passwd", false}, {"a/b", false},
        {".hidden", false},    {"", false},            {"lic..ense", false},
        {"lic ense", false},   {"使用許諾契約書", true}, {"licence\u0301", true},
        {"ライセンス/../x", false}, {"lic\\ense", false}, {"lic\u2215ense", false},
    };
    for (const auto& [name, plain] : cases) {
        EXPECT_EQ(ViewControllerAboutApp::isPlainFileName(QString::fromUtf8(name)), plain) << name;
    }
}

TEST_F(AboutWindowTest, ClosingAModalWindowEndsOnlyItsOwnRun) {
    ScopedMainQueueOnQt mainQueueOnQt;
    ProgressPanel panel;
    bool panelStillRunning = false;
    // Registered before runModal, which blocks until the panel is stopped; the callback runs
    // inside that call.
    testsupport::whenModalShows([&](QWidget*) {
        ModalWindowController other;
        other.show();
        other.close();
        // Lets events caused by the close be handled first, so a run that ends with a delay is
        // noticed too.
        testsupport::pumpFor(std::chrono::milliseconds(20));
        panelStillRunning = panel.isRunning() && panel.window().isVisible();
        // Ends the panel's run. Without it runModal would not return and the test would hang.
        panel.stopModal();
    });
    panel.runModal();
    EXPECT_TRUE(panelStillRunning);
}

}  // namespace
}  // namespace varnix
