#include <gtest/gtest.h>

#include <QTranslator>

namespace varnix {
namespace {

// The keys of the file commands and of the lens update offer.
TEST(LensFilesLocalization, BothTablesHoldEveryKey) {
    for (const char* language : {"en", "ja"}) {
        QTranslator table;
        ASSERT_TRUE(table.load(QStringLiteral(":/i18n/lens_files_%1.qm").arg(QString::fromLatin1(language))))
            << language;
        for (const char* key : {"adjustFileFilter", "fileReplaceQuestion", "fileReplaceInformative", "infoVersion"}) {
            EXPECT_FALSE(table.translate(nullptr, key).isEmpty()) << language << ": " << key;
        }
        EXPECT_TRUE(table.translate(nullptr, "fileReplaceQuestion").contains(QStringLiteral("%1")))
            << language << ": the question names the file";
    }
}

}  // namespace
}  // namespace varnix
