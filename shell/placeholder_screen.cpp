/*
 * Builds a background widget 800 wide and `height` tall around one centred, wrapping label; label
 * and layout are its Qt children, so the returned pointer frees them with it.
 */
#include "shell/placeholder_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "shell/about_window.h"
#include "shell/localization.h"

namespace varnix {

std::unique_ptr<QWidget> makePlaceholderScreen(const char* textKey, int height) {
    auto screen = std::make_unique<BackgroundView>();
    screen->setObjectName(QStringLiteral("placeholderScreen"));
    auto* layout = new QVBoxLayout(screen.get());
    auto* label = new QLabel(screen.get());
    // Markup characters in the text are shown as they are.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setText(localized(textKey));
    layout->addWidget(label);
    screen->resize(800, height);
    return screen;
}

}  // namespace varnix
