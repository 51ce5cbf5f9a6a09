// Widgets: the progress dialog's content (ViewControllerDialog, named as the
// design names it) and the panel's window with its opener (ProgressPanel).
#pragma once

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string_view>

#include "shell/dialog_id.h"

class QLabel;

namespace varnix {

// The panel's content: a message whose size decides the panel's size.
class ViewControllerDialog : public QWidget {
    Q_OBJECT

public:
    enum class ViewHeight : int { oneLine = 60, severalLines = 80 };
    enum class ViewWidth : int { narrow = 260, medium = 365, wide = 470 };

    struct ViewSize {
        int width;
        int height;
        bool operator==(const ViewSize&) const = default;
    };

    explicit ViewControllerDialog(QWidget* parent = nullptr);

    // Texts used while no id is set.
    static QString noSetTitle();
    static QString noSetMessage();

    // User-perceived characters (extended grapheme clusters).
    static int graphemeCount(const QString& text);
    // The view's size for a message: its longest line decides the width, a line
    // feed anywhere the height.
    static ViewSize sizeForMessage(const QString& message);

    // Hands over the panel's window and records its frame as the default one.
    void setDialogWindow(QWidget* window);
    QWidget* dialogWindow() const { return dialogWindow_; }
    void setDialogId(DialogViewId id) { dialogId_ = id; }
    std::optional<DialogViewId> dialogId() const { return dialogId_; }
    QLabel* txtMessage() const { return txtMessage_; }
    QRect selfDefaultFrame() const { return selfDefaultFrame_; }
    QRect windowDefaultFrame() const { return windowDefaultFrame_; }

    // Each showing of the window: texts for the current id, then the size.
    void viewDidAppear();
    // Fits the view and the window to the message and centres the window over the
    // window it belongs to, or on the screen when it belongs to none.
    void resizeWindow();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* txtMessage_ = nullptr;
    QWidget* dialogWindow_ = nullptr;
    std::optional<DialogViewId> dialogId_;
    QRect selfDefaultFrame_;
    QRect windowDefaultFrame_;
};

// The panel's window and its opener: runs as the application's modal window on
// the main thread and is closed from any thread.
class ProgressPanel {
public:
    // Over the dialogs' parent window (the main window). Main thread.
    ProgressPanel();
    // Over `parent`'s window; without one, centred on the screen.
    explicit ProgressPanel(QWidget* parent);
    ~ProgressPanel();
    ProgressPanel(const ProgressPanel&) = delete;
    ProgressPanel& operator=(const ProgressPanel&) = delete;

    void setDialogId(DialogViewId id) { view_->setDialogId(id); }

    // Main thread: shows the panel modally and returns once its run was stopped.
    // A stop that came before the run began ends the run at once.
    void runModal();
    // Any thread: stops the modal run and closes the window on the main queue.
    void stopModal();

    bool isRunning() const { return running_; }
    QDialog& window() { return *window_; }
    ViewControllerDialog& view() { return *view_; }

private:
    void stopOnMain();

    std::unique_ptr<QDialog> window_;
    // A parent widget deletes the window with itself; then it is not ours to delete.
    QPointer<QDialog> windowAlive_;
    ViewControllerDialog* view_ = nullptr;
    bool running_ = false;      // main thread only
    bool stopPending_ = false;  // main thread only
    std::shared_ptr<ProgressPanel*> self_;  // lets queued stops see whether the panel still lives
};

}  // namespace varnix
