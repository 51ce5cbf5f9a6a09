#include "shell/localization.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>
#include <vector>

namespace varnix {

QString localized(const char* key) {
    const QString text = qtTrId(key);
    return text.isEmpty() ? QString::fromUtf8(key) : text;
}

namespace {

// One translator per table of the language, for the run.
std::vector<std::unique_ptr<QTranslator>>& installedTranslators() {
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

}  // namespace

void removeLocalization() {
    auto& translators = installedTranslators();
    for (const auto& translator : translators) {
        QCoreApplication::removeTranslator(translator.get());
    }
    translators.clear();
}

bool installLocalization(const QLocale& locale) {
    // A second call replaces the tables of the first.
    removeLocalization();
    auto& translators = installedTranslators();
    const QString language = locale.language() == QLocale::Japanese ? QStringLiteral("ja")
                                                                     : QStringLiteral("en");
    const QStringList tables = QDir(QStringLiteral(":/i18n"))
                                   .entryList({QStringLiteral("*_%1.qm").arg(language)}, QDir::Files, QDir::Name);
    for (const QString& table : tables) {
        auto translator = std::make_unique<QTranslator>();
        if (!translator->load(QStringLiteral(":/i18n/") + table) ||
            !QCoreApplication::installTranslator(translator.get())) {
            return false;
        }
        translators.push_back(std::move(translator));
    }
    if (translators.empty()) {
        return false;
    }
    // Qt's own texts (the buttons and file dialogs Qt draws) in the same language,
    // when the system has Qt's table for it; without one they stay English.
    if (language != QStringLiteral("en")) {
        auto qtTable = std::make_unique<QTranslator>();
        if (qtTable->load(QStringLiteral("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
            QCoreApplication::installTranslator(qtTable.get())) {
            translators.push_back(std::move(qtTable));
        }
    }
    return true;
}

}  // namespace varnix
