/*
 * Runs an application-modal progress dialog whose size follows its message. runModal() blocks in a
 * nested event loop, while stopModal() queues the closing on the main queue, so the run flags are
 * touched on one thread and need no lock. Each showing makes the view choose its texts, measure
 * them and resize the window; an id set during a run therefore takes effect at the next showing.
 */
#include "shell/progress_panel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTextBoundaryFinder>

#include "platform/dispatch.h"
#include "shell/alert_presenter.h"
#include "shell/localization.h"

namespace varnix {
namespace {

constexpr int messageMargin = 12;

// The panel has nothing the user can press: only its opener closes it.
class PanelWindow : public QDialog {
public:
    explicit PanelWindow(QWidget* parent) : QDialog(parent) {
        setObjectName(QStringLiteral("dialogWindow"));
        setWindowFlags(dialogWindowFlags(false));
        setWindowModality(Qt::ApplicationModal);
    }
    void setContent(ViewControllerDialog* content) { content_ = content; }
    // QDialog calls this for the Escape key, so the empty body keeps the panel open.
    void reject() override {}

protected:
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        if (content_ != nullptr) {
            content_->viewDidAppear();
        }
    }
    void closeEvent(QCloseEvent* event) override {
        // A spontaneous close comes from the window system, such as the title bar's button; the
        // opener's own close() is not spontaneous and passes.
        if (event->spontaneous()) {
            event->ignore();
            return;
        }
        QDialog::closeEvent(event);
    }

private:
    ViewControllerDialog* content_ = nullptr;
};

}  // namespace

ViewControllerDialog::ViewControllerDialog(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dialogView"));
    txtMessage_ = new QLabel(this);
    txtMessage_->setObjectName(QStringLiteral("txtMessage"));
    txtMessage_->setTextFormat(Qt::PlainText);
    txtMessage_->setAlignment(Qt::AlignCenter);
    resize(static_cast<int>(ViewWidth::narrow), static_cast<int>(ViewHeight::oneLine));
    // The starting size, 260 by 60, is the base from which resizeWindow() works out the margin
    // around the view.
    selfDefaultFrame_ = geometry();
}

QString ViewControllerDialog::noSetTitle() { return QStringLiteral("処理中"); }
QString ViewControllerDialog::noSetMessage() { return QStringLiteral("処理をしています。"); }

int ViewControllerDialog::graphemeCount(const QString& text) {
    // The finder starts at 0 and gives -1 past the end, so empty text counts 0, and a letter with
    // a combining accent counts 1.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

ViewControllerDialog::ViewSize ViewControllerDialog::sizeForMessage(const QString& message) {
    int count = 0;
    int height = static_cast<int>(ViewHeight::oneLine);
    if (message.contains(QLatin1Char('\n'))) {
        height = static_cast<int>(ViewHeight::severalLines);
        // Lines of 18 and 5 characters give count 18, hence medium width and a view of 365 by 80.
        // A line feed at the very end also selects the greater height.
        for (const QString& line : message.split(QLatin1Char('\n'))) {
            count = std::max(count, graphemeCount(line));
        }
    } else {
        count = graphemeCount(message);
    }
    ViewWidth width = ViewWidth::wide;
    // Up to 14 characters are narrow, 15 to 24 medium, 25 and more wide; the 9 characters of the
    // default message give 260 by 60.
    if (count < 15) {
        width = ViewWidth::narrow;
    } else if (count < 25) {
        width = ViewWidth::medium;
    }
    return {static_cast<int>(width), height};
}

void ViewControllerDialog::setDialogWindow(QWidget* window) {
    dialogWindow_ = window;
    if (window != nullptr) {
        // The window must already have its starting size here. Passing null detaches the window
        // but keeps the last recorded frame.
        windowDefaultFrame_ = window->geometry();
    }
}

void ViewControllerDialog::viewDidAppear() {
    QString title = noSetTitle();
    QString message = noSetMessage();
    if (dialogId_) {
        const DialogViewKeys keys = dialogViewKeys(*dialogId_);
        title = localized(keys.titleKey);
        message = localized(keys.messageKey);
    }
    if (dialogWindow_ != nullptr) {
        dialogWindow_->setWindowTitle(title);
    }
    // Set before resizing, because resizeWindow() measures the label's text.
    txtMessage_->setText(message);
    resizeWindow();
}

void ViewControllerDialog::resizeWindow() {
    const ViewSize size = sizeForMessage(txtMessage_->text());
    if (dialogWindow_ != nullptr) {
        // The window keeps the margin around the view that its default layout has;
        // its size is fixed, so that a window manager offers no maximising.
        const int around = windowDefaultFrame_.height() - selfDefaultFrame_.height();
        dialogWindow_->setFixedSize(size.width, around + size.height);
        // Read after the size is fixed, so that centring works with the new size.
        QRect frame = dialogWindow_->frameGeometry();
        const QWidget* owner = dialogWindow_->parentWidget() != nullptr ? dialogWindow_->parentWidget()->window()
                                                                       : nullptr;
        // A hidden owner counts as none; the panel then goes to the middle of the screen's
        // available area.
        if (owner != nullptr && owner->isVisible()) {
            frame.moveCenter(owner->frameGeometry().center());
            dialogWindow_->move(frame.topLeft());
        } else if (const QScreen* screen = dialogWindow_->screen() ? dialogWindow_->screen()
                                                                     : QGuiApplication::primaryScreen()) {
            frame.moveCenter(screen->availableGeometry().center());
            dialogWindow_->move(frame.topLeft());
        }
    }
    setGeometry(0, 0, size.width, size.height);
}

void ViewControllerDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The label is inset at the sides only: a view 260 wide leaves it 236.
    txtMessage_->setGeometry(rect().adjusted(messageMargin, 0, -messageMargin, 0));
}

ProgressPanel::ProgressPanel() : ProgressPanel(dialogParentWindow()) {}

ProgressPanel::ProgressPanel(QWidget* parent) : self_(std::make_shared<ProgressPanel*>(this)) {
    auto window = std::make_unique<PanelWindow>(parent);
    view_ = new ViewControllerDialog(window.get());
    window->setContent(view_);
    // Must come before setDialogWindow(), which records this size. Window and view are then both
    // 60 high, so the margin is 0 and the window becomes 60 or 80 high.
    window->resize(view_->size());
    window_ = std::move(window);
    windowAlive_ = window_.get();
    view_->setDialogWindow(window_.get());
}

ProgressPanel::~ProgressPanel() {
    *self_ = nullptr;
    // The view is a child of the window, so it goes with the window whichever of the two owners
    // deletes it.
    if (windowAlive_.isNull()) {
        (void)window_.release();  // already deleted by its parent
    }
}

void ProgressPanel::runModal() {
    // The early stop is used up here without showing the window, so the run after this one is
    // shown normally.
    if (stopPending_) {
        stopPending_ = false;
        return;
    }
    running_ = true;
    window_->exec();
    running_ = false;
}

void ProgressPanel::stopOnMain() {
    if (windowAlive_.isNull()) {
        return;
    }
    // The stop is kept for the next runModal(); several such stops count as one.
    if (!running_) {
        stopPending_ = true;
        return;
    }
    // done() comes first: it hides the window and ends exec(). Closing a dialog that is still
    // visible would go through the empty reject() and be ignored.
    window_->done(QDialog::Accepted);
    window_->close();
}

void ProgressPanel::stopModal() {
    // The queued task holds only a weak pointer, and the destructor clears the slot, so a stop
    // that runs after the panel is gone does nothing.
    std::weak_ptr<ProgressPanel*> self = self_;
    platform::mainQueue().async([self] {
        if (auto slot = self.lock(); slot && *slot != nullptr) {
            (*slot)->stopOnMain();
        }
    });
}

}  // namespace varnix
