#include "shell/localization.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTranslator>
#include <vector>

#include "shell/dialog_id.h"
#include "shell/progress_panel.h"

namespace varnix {
namespace {

// Every key the shell looks up.
std::vector<const char*> shellKeys() {
    std::vector<const char*> keys = {
        "menuAppItemAbout", "menuAppItemPreferences", "menuAppItemServices", "menuAppItemHide",
        "menuAppItemHideOthers", "menuAppItemShow", "menuAppItemQuit", "menuFileItem", "menuOpen", "menuSaveAs",
        "menuFactory", "menuEditItem", "menuFormatItem", "menuViewItem", "menuFocusAdjustment", "menuFocusLimit",
        "menuCustom", "menuWindowItem", "menuHelpItem", "menuHelpItemAbout", "menuHelpItemDownloadSite",
        "menuHelpItemManual", "menuHelpItemUserInformation", "downloadUrl", "manualUrl", "menuEditUndo",
        "menuEditRedo", "menuEditCut", "menuEditCopy", "menuEditPaste", "menuEditSelectAll", "menuWindowMinimize",
        "dialogBtnOK", "dialogBtnCancel", "dialogBtnYes", "dialogBtnNo", "aboutTitle", "appName", "aboutVersion",
        "aboutCopyright", "aboutBtnLicense", "licenseFileName", "placeholderInitialScreen",
        "placeholderConnectScreen"};
    for (std::size_t i = 0; i < dialogIdCount; ++i) {
        const AlertSpec& spec = alertSpec(dialogIdAt(i));
        keys.push_back(spec.titleKey);
        keys.push_back(spec.messageKey);
        if (spec.reasonKey != nullptr) {
            keys.push_back(spec.reasonKey);
        }
    }
    for (DialogViewId id : {DialogViewId::dialogSetAdjustData, DialogViewId::dialogLensInitialize,
                            DialogViewId::dialogCheckUpdate}) {
        keys.push_back(dialogViewKeys(id).titleKey);
        keys.push_back(dialogViewKeys(id).messageKey);
    }
    return keys;
}

TEST(Localization, BothTablesHoldEveryKeyOfTheShell) {
    for (const char* language : {"en", "ja"}) {
        QTranslator table;
        ASSERT_TRUE(table.load(QStringLiteral(":/i18n/varnix_%1.qm").arg(QString::fromLatin1(language))))
            << language;
        for (const char* key : shellKeys()) {
            EXPECT_FALSE(table.translate(nullptr, key).isEmpty()) << language << ": " << key;
        }
    }
}

TEST(Localization, TheLanguageOfTheLocaleChoosesTheTable) {
    ASSERT_TRUE(installLocalization(QLocale(QLocale::Japanese)));
    EXPECT_EQ(localized("dialogBtnYes"), QStringLiteral("はい"));
    ASSERT_TRUE(installLocalization(QLocale(QLocale::German)));
    EXPECT_EQ(localized("dialogBtnYes"), QStringLiteral("Yes"));
    ASSERT_TRUE(installLocalization(QLocale(QLocale::English)));
    EXPECT_EQ(localized("dialogBtnYes"), QStringLiteral("Yes"));
    EXPECT_EQ(localized("noSuchKey"), QStringLiteral("noSuchKey"));
}

}  // namespace
}  // namespace varnix
