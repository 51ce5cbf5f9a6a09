#include "shell/alert_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <mutex>

#include "shell/alert_presenter.h"
#include "shell/localization.h"

namespace varnix {
namespace {

std::mutex& responderMutex() {
    static std::mutex m;
    return m;
}

AlertDialog::Responder& responderSlot() {
    static AlertDialog::Responder responder;
    return responder;
}

constexpr int alertTextMinimumWidth = 340;

}  // namespace

AlertDialog::AlertDialog(QWidget* parent) : QMessageBox(parent) {
    // Texts may come from the device, the server or the platform: never rich text.
    setTextFormat(Qt::PlainText);
    setWindowFlags(dialogWindowFlags());
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QApplication::applicationName());
}

void AlertDialog::addAnswerButton(const QString& title) {
    // One role for all keeps them in the order of adding; the answer comes from that order.
    added_.append(addButton(title, QMessageBox::AcceptRole));
}

void AlertDialog::setBtnControlYesNo(const QString& yes, const QString& no) {
    addAnswerButton(no);
    addAnswerButton(yes);
}

void AlertDialog::setBtnControlYes(const QString& yes) { addAnswerButton(yes); }

void AlertDialog::fill(DialogId id, const AlertDetail& detail) {
    const AlertSpec& spec = alertSpec(id);
    dialogId_ = id;
    setText(alertTitleText(id, detail));
    if (spec.style == AlertStyle::critical) {
        style_ = AlertStyle::critical;
        setIcon(QMessageBox::Critical);
    } else {
        // An alert of the default style carries the application's icon.
        const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        setIconPixmap(QIcon(QString::fromLatin1(applicationIconPath)).pixmap(side, side));
    }
    switch (spec.buttons) {
        case AlertButtons::cancelOk:
            setBtnControlYesNo(localized("dialogBtnOK"), localized("dialogBtnCancel"));
            break;
        case AlertButtons::noYes:
            setBtnControlYesNo(localized("dialogBtnYes"), localized("dialogBtnNo"));
            break;
        case AlertButtons::ok:
            setBtnControlYes(localized("dialogBtnOK"));
            break;
    }
    setInformativeText(alertInformativeText(id, detail));
    // Qt wraps an alert's texts at a narrow width of its own, which leaves a word
    // or two on the last line; the texts get room for a readable line.
    if (auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(alertTextMinimumWidth);
    }
    // The message text is the alert's bold first line.
    if (auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        label->setMinimumWidth(alertTextMinimumWidth);
    }
    // Escape and the close box press the first button: the negative answer of a
    // two-button alert, the only answer of a one-button alert.
    if (!added_.isEmpty()) {
        setEscapeButton(added_.front());
        if (auto* push = qobject_cast<QPushButton*>(added_.back())) {
            setDefaultButton(push);
        }
    }
}

bool AlertDialog::answerFor(std::optional<int> pressedButton, int buttonCount) {
    if (buttonCount == 1) {
        return false;
    }
    if (!pressedButton) {
        return true;
    }
    return *pressedButton == 0;
}

std::optional<int> AlertDialog::runModal() {
    exec();
    const int pressed = added_.indexOf(clickedButton());
    if (pressed < 0) {
        return std::nullopt;
    }
    return pressed;
}

bool AlertDialog::showDialog(DialogId id, const AlertDetail& detail) {
    fill(id, detail);
    bool scripted = false;
    std::optional<int> pressed = ScopedAlertResponder::respond(*this, scripted);
    if (!scripted) {
        pressed = runModal();
    }
    return answerFor(pressed, static_cast<int>(added_.size()));
}

ScopedAlertResponder::ScopedAlertResponder(AlertDialog::Responder responder) {
    std::lock_guard lock(responderMutex());
    previous_ = std::move(responderSlot());
    responderSlot() = std::move(responder);
}

ScopedAlertResponder::~ScopedAlertResponder() {
    std::lock_guard lock(responderMutex());
    responderSlot() = std::move(previous_);
}

std::optional<int> ScopedAlertResponder::respond(const AlertDialog& alert, bool& handled) {
    AlertDialog::Responder responder;
    {
        std::lock_guard lock(responderMutex());
        responder = responderSlot();
    }
    handled = static_cast<bool>(responder);
    if (!handled) {
        return std::nullopt;
    }
    return responder(alert);
}

}  // namespace varnix
