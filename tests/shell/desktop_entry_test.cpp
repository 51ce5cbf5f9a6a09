// The desktop entry names the program as its localisation tables do.

#include <gtest/gtest.h>

#include <algorithm>

#include <QFile>
#include <QLocale>
#include <QMap>
#include <QStringList>

#include "shell/localization.h"

namespace varnix {
namespace {

// The keys of the [Desktop Entry] group (the file has no other group).
QMap<QString, QString> desktopEntry() {
    QMap<QString, QString> entry;
    QFile file(QStringLiteral(":/varnix.desktop"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return entry;
    }
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && !line.startsWith(QLatin1Char('#'))) {
            entry.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
        }
    }
    return entry;
}

TEST(DesktopEntry, NamesTheProgramInEnglishAndJapanese) {
    const auto entry = desktopEntry();
    ASSERT_FALSE(entry.isEmpty());

    ASSERT_TRUE(installLocalization(QLocale(QLocale::English)));
    EXPECT_EQ(entry.value(QStringLiteral("Name")).toStdString(), localized("appName").toStdString());
    ASSERT_TRUE(installLocalization(QLocale(QLocale::Japanese)));
    EXPECT_EQ(entry.value(QStringLiteral("Name[ja]")).toStdString(), localized("appName").toStdString());

    const QString comment = entry.value(QStringLiteral("Comment"));
    const QString japaneseComment = entry.value(QStringLiteral("Comment[ja]"));
    EXPECT_FALSE(comment.isEmpty());
    ASSERT_FALSE(japaneseComment.isEmpty());
    EXPECT_NE(japaneseComment, comment);
    // Written in Japanese: kana or kanji, not the English text again.
    const bool japanese = std::any_of(japaneseComment.begin(), japaneseComment.end(),
                                      [](QChar c) { return c.unicode() >= 0x3040 && c.unicode() <= 0x9fff; });
    EXPECT_TRUE(japanese) << japaneseComment.toStdString();
}

// Each main category is a section of a desktop's menu: with two, the program
// would be listed twice.
TEST(DesktopEntry, HasExactlyOneMainCategory) {
    const QStringList mainCategories = {
        QStringLiteral("AudioVideo"), QStringLiteral("Audio"),   QStringLiteral("Video"),
        QStringLiteral("Development"), QStringLiteral("Education"), QStringLiteral("Game"),
        QStringLiteral("Graphics"),   QStringLiteral("Network"), QStringLiteral("Office"),
        QStringLiteral("Science"),    QStringLiteral("Settings"), QStringLiteral("System"),
        QStringLiteral("Utility"),
    };
    const QString categories = desktopEntry().value(QStringLiteral("Categories"));
    ASSERT_TRUE(categories.endsWith(QLatin1Char(';'))) << categories.toStdString();
    const QStringList listed = categories.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const auto main = std::count_if(listed.begin(), listed.end(),
                                     [&](const QString& c) { return mainCategories.contains(c); });
    EXPECT_EQ(main, 1) << categories.toStdString();
}

}  // namespace
}  // namespace varnix
