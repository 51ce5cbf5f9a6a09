/*
 * Checks that the English and Japanese tables are complete and that installing a locale switches
 * between them. shellKeys gathers the keys partly from a fixed list and partly from the code's own
 * alert, panel and update-state tables, and each key is then looked up in both languages. The
 * other tests install one locale after another in the same process, so they also show that a new
 * installation replaces the previous one.
 */
#include "shell/localization.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <string>
#include <vector>

#include "firmware/update_progress.h"
#include "shell/dialog_id.h"
#include "shell/progress_panel.h"

namespace varnix {
namespace {

// Every key the shell and the firmware update window look up.
std::vector<std::string> shellKeys() {
    // These keys have no table in the code to be read from, so a newly used one must be added here
    // by hand or it goes unchecked.
    std::vector<std::string> keys = {
        "menuFileItem", "menuOpen", "menuSaveAs", "menuFactory", "menuAppItemQuit", "menuEditItem",
        "menuEditUndo", "menuEditRedo", "menuEditCut", "menuEditCopy", "menuEditPaste", "menuEditSelectAll",
        "menuViewItem", "menuFocusAdjustment", "menuFocusLimit", "menuCustom", "menuHelpItem",
        "menuHelpItemManual", "menuHelpItemDownloadSite", "menuHelpItemUserInformation", "menuHelpItemAbout",
        "downloadUrl", "manualUrl",
        "dialogBtnOK", "dialogBtnCancel", "dialogBtnYes", "dialogBtnNo", "aboutTitle", "appName", "aboutVersion",
        "aboutCopyright", "aboutBtnLicense", "licenseFileName"};
    // Walks all alert ids, so a new alert is covered without a change here.
    for (std::size_t i = 0; i < dialogIdCount; ++i) {
        const AlertSpec& spec = alertSpec(dialogIdAt(i));
        keys.push_back(spec.titleKey);
        keys.push_back(spec.messageKey);
        // The reason is optional, and building a std::string from a null pointer is undefined.
        if (spec.reasonKey != nullptr) {
            keys.push_back(spec.reasonKey);
        }
    }
    for (DialogViewId id : {DialogViewId::dialogSetAdjustData, DialogViewId::dialogLensInitialize,
                            DialogViewId::dialogCheckUpdate}) {
        keys.push_back(dialogViewKeys(id).titleKey);
        keys.push_back(dialogViewKeys(id).messageKey);
    }
    // The update window's title and the texts of its states.
    keys.emplace_back(updateTitleKey);
    // Counts through the states by number with both ends included, so they must stay consecutive
    // and within connecting and sendComplete. A state without a text of its own yields no key and
    // is passed over.
    for (int state = static_cast<int>(FwUpdateState::connecting);
         state <= static_cast<int>(FwUpdateState::sendComplete); ++state) {
        if (const auto key = stateTextKey(static_cast<FwUpdateState>(state))) {
            keys.emplace_back(*key);
        }
    }
    return keys;
}

TEST(Localization, BothTablesHoldEveryKeyOfTheShell) {
    for (const char* language : {"en", "ja"}) {
        QTranslator table;
        ASSERT_TRUE(table.load(QStringLiteral(":/i18n/varnix_%1.qm").arg(QString::fromLatin1(language))))
            << language;
        for (const std::string& key : shellKeys()) {
            // The table is asked directly because localized() would return the key itself for a
            // missing entry, which is not empty.
            EXPECT_FALSE(table.translate(nullptr, key.c_str()).isEmpty()) << language << ": " << key;
        }
    }
}

TEST(Localization, TheLanguageOfTheLocaleChoosesTheTable) {
    ASSERT_TRUE(installLocalization(QLocale(QLocale::Japanese)));
    EXPECT_EQ(localized("dialogBtnYes"), QStringLiteral("はい"));
    // German has no table of its own here and falls back to English. Coming right after Japanese,
    // it also shows that the fallback replaces the earlier table.
    ASSERT_TRUE(installLocalization(QLocale(QLocale::German)));
    EXPECT_EQ(localized("dialogBtnYes"), QStringLiteral("Yes"));
    ASSERT_TRUE(installLocalization(QLocale(QLocale::English)));
    EXPECT_EQ(localized("dialogBtnYes"), QStringLiteral("Yes"));
    EXPECT_EQ(localized("noSuchKey"), QStringLiteral("noSuchKey"));
}

// Qt's own texts follow the language where the system has Qt's table, and a
// second installation replaces it (no Japanese left behind in English).
TEST(Localization, QtsOwnTextsFollowTheLanguage) {
    const QString qtTable = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ja.qm");
    // Context and source text together select the entry in Qt's table. Without a match, translate
    // returns the source text, "Cancel".
    const auto qtCancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    ASSERT_TRUE(installLocalization(QLocale(QLocale::Japanese)));
    EXPECT_EQ(localized("dialogBtnYes"), QStringLiteral("はい"));
    // Whether Qt's Japanese table is installed depends on the system, so either outcome is
    // accepted, but only the one that fits. The program's own text above must be Japanese in both
    // cases.
    if (QFileInfo::exists(qtTable)) {
        EXPECT_EQ(qtCancel(), QStringLiteral("キャンセル"));
    } else {
        EXPECT_EQ(qtCancel(), QStringLiteral("Cancel"));  // missing: English, silently
    }
    ASSERT_TRUE(installLocalization(QLocale(QLocale::English)));
    EXPECT_EQ(qtCancel(), QStringLiteral("Cancel"));
}

}  // namespace
}  // namespace varnix
