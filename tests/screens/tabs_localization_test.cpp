/*
 * Checks that the texts of the two tabs are present, first in the translation tables and then in
 * the widgets themselves. The first test loads each language's table and asks it for every key;
 * the second builds both tabs under each language and looks for keys left in labels, buttons and
 * group titles. Both take their keys from the controllers' lists through tabKeys, so a key missing
 * from those lists is not checked.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QTranslator>
#include <set>
#include <string>

#include "screens/focus_limiter_controller.h"
#include "screens/focus_limiter_tab.h"
#include "screens/miscellaneous_controller.h"
#include "screens/miscellaneous_tab.h"
#include "shell/localization.h"
#include "tests/support/lens_fixtures.h"

namespace varnix {
namespace {

std::vector<const char*> tabKeys() {
    std::vector<const char*> keys = FocusLimiterViewController::textKeys();
    const auto& misc = MiscellaneousViewController::textKeys();
    keys.insert(keys.end(), misc.begin(), misc.end());
    return keys;
}

TEST(TabsLocalization, BothTablesHoldEveryKeyOfTheTabs) {
    for (const char* language : {"en", "ja"}) {
        // Loaded but not installed, so the answers come from this table alone and not from
        // whatever language the application uses.
        QTranslator table;
        ASSERT_TRUE(table.load(QStringLiteral(":/i18n/tabs_%1.qm").arg(QString::fromLatin1(language)))) << language;
        for (const char* key : tabKeys()) {
            const QString text = table.translate(nullptr, key);
            EXPECT_FALSE(text.isEmpty()) << language << ": " << key;
            // A missing entry gives an empty text; this second check catches an entry whose text
            // is merely its own key.
            EXPECT_NE(text, QString::fromLatin1(key)) << language << ": " << key;
        }
    }
}

// Every text a tab shows, in both languages, is a text and not a key.
TEST(TabsLocalization, TheTabsShowNoRawKey) {
    std::set<QString> keys;
    for (const char* key : tabKeys()) {
        keys.insert(QString::fromLatin1(key));
    }
    // The shared lens is set before any tab is made.
    LensBasicInfo::setShared(testsupport::fullLens());
    for (QLocale::Language language : {QLocale::English, QLocale::Japanese}) {
        ASSERT_TRUE(installLocalization(QLocale(language)));
        // Made anew for each language, after the installation, so that their texts are looked up
        // in the table just installed.
        FocusLimiterTab limiter;
        MiscellaneousTab misc;
        for (QWidget* tab : std::initializer_list<QWidget*>{&limiter, &misc}) {
            int texts = 0;
            for (QLabel* label : tab->findChildren<QLabel*>()) {
                // A label may be empty, while a button or a group box without text is a failure.
                if (!label->text().isEmpty()) {
                    ++texts;
                    EXPECT_EQ(keys.count(label->text()), 0u) << label->objectName().toStdString();
                }
            }
            for (QAbstractButton* button : tab->findChildren<QAbstractButton*>()) {
                ++texts;
                EXPECT_FALSE(button->text().isEmpty()) << button->objectName().toStdString();
                EXPECT_EQ(keys.count(button->text()), 0u) << button->objectName().toStdString();
            }
            for (QGroupBox* group : tab->findChildren<QGroupBox*>()) {
                EXPECT_FALSE(group->title().isEmpty()) << group->objectName().toStdString();
                EXPECT_EQ(keys.count(group->title()), 0u) << group->objectName().toStdString();
            }
            // Keeps the loops from passing on a tab in which they found nothing; group titles do
            // not count towards the number.
            EXPECT_GT(texts, 5);
        }
    }
}

}  // namespace
}  // namespace varnix
