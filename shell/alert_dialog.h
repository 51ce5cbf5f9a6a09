// A widget (a message box): one of the program's alerts.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <functional>
#include <optional>

#include "shell/alert_detail.h"
#include "shell/dialog_id.h"

class QAbstractButton;

namespace varnix {

// The application's icon among the resources.
inline constexpr const char* applicationIconPath = ":/icons/varnix-utility.png";

// One alert of the program: a new object for every alert, shown once. With a
// parent it opens over the parent's window and is transient for it.
class AlertDialog : public QMessageBox {
    Q_OBJECT

public:
    explicit AlertDialog(QWidget* parent = nullptr);

    // Fills the alert for `id`, runs it modally and returns the answer: true is
    // the negative answer (Cancel or No), false the positive one (OK, Yes, or the
    // only button). `detail` adds the caller's words: a reason line under the
    // message, a title and a message in place of the alert's. Main thread only.
    bool showDialog(DialogId id, const AlertDetail& detail = {});

    // Adds a button titled `no` and then one titled `yes`: the negative answer is
    // the first button.
    virtual void setBtnControlYesNo(const QString& yes, const QString& no);
    virtual void setBtnControlYes(const QString& yes);

    // Sets texts, style and buttons as showDialog does, without running.
    void fill(DialogId id, const AlertDetail& detail = {});

    std::optional<DialogId> dialogId() const { return dialogId_; }
    AlertStyle alertStyle() const { return style_; }
    const QList<QAbstractButton*>& addedButtons() const { return added_; }

    // The answer for the pressed button (0 the first added), or for a dismissal
    // without a button (Escape, close box, a run ended from elsewhere): a dismissal
    // of a two-button alert is its negative answer, never OK or Yes.
    static bool answerFor(std::optional<int> pressedButton, int buttonCount);

    // Runs instead of the modal run while installed (tests of the screens): gets
    // the filled alert and names the pressed button, or none for a dismissal.
    using Responder = std::function<std::optional<int>(const AlertDialog&)>;

protected:
    // The modal run; the index of the pressed button, none when dismissed.
    virtual std::optional<int> runModal();

private:
    void addAnswerButton(const QString& title);

    QList<QAbstractButton*> added_;
    std::optional<DialogId> dialogId_;
    AlertStyle style_ = AlertStyle::warning;

};

// Answers every alert shown while it lives, without a modal run (tests).
class ScopedAlertResponder {
public:
    explicit ScopedAlertResponder(AlertDialog::Responder responder);
    ~ScopedAlertResponder();
    ScopedAlertResponder(const ScopedAlertResponder&) = delete;
    ScopedAlertResponder& operator=(const ScopedAlertResponder&) = delete;

    static std::optional<int> respond(const AlertDialog& alert, bool& handled);

private:
    AlertDialog::Responder previous_;
};

}  // namespace varnix
