/*
 * Loads the English and the Japanese table from the resources in turn and looks up the listed keys
 * with no context. QTranslator returns an empty string for a key it lacks, so a gap fails with its
 * language and key.
 */
#include <gtest/gtest.h>

#include <QTranslator>

namespace varnix {
namespace {

// Every key the lens screen looks up.
constexpr const char* lensScreenKeys[] = {
    "infoModel",     "infoMount",         "infoFirmware", "btnUpdate",      "tabFocusAdjustment",
    "tabLimiter",    "tabMiscellaneous",  "btnCustomLoad", "btnCustomSave", "btnFactoryDefault",
    "btnCustomSet",
};

TEST(LensScreenLocalization, BothTablesHoldEveryKey) {
    for (const char* language : {"en", "ja"}) {
        QTranslator table;
        ASSERT_TRUE(table.load(QStringLiteral(":/i18n/lens_screen_%1.qm").arg(QString::fromLatin1(language))))
            << language;
        for (const char* key : lensScreenKeys) {
            EXPECT_FALSE(table.translate(nullptr, key).isEmpty()) << language << ": " << key;
        }
    }
}

}  // namespace
}  // namespace varnix
