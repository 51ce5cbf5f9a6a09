#include "shell/localization.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace varnix {

QString localized(const char* key) {
    const QString text = qtTrId(key);
    return text.isEmpty() ? QString::fromUtf8(key) : text;
}

bool installLocalization(const QLocale& locale) {
    // One translator for the run; a second call replaces its table.
    static QTranslator translator;
    QCoreApplication::removeTranslator(&translator);
    const QString language = locale.language() == QLocale::Japanese ? QStringLiteral("ja")
                                                                     : QStringLiteral("en");
    if (!translator.load(QStringLiteral(":/i18n/varnix_%1.qm").arg(language))) {
        return false;
    }
    return QCoreApplication::installTranslator(&translator);
}

}  // namespace varnix
