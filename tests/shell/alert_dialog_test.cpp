/*
 * Checks the program's alerts from their texts to the answer a caller receives. A table lists the
 * keys, style and buttons of each alert, and tests fill real dialogs and compare them with it.
 * Others run a dialog and act on it as a user would, from the main thread, from a worker that must
 * wait for the answer, or asynchronously. Two conventions matter throughout: the negative button
 * comes first, and a true answer means "no". Because a shown alert blocks its caller, the reaction
 * to it has to be registered before it opens.
 */
#include "shell/alert_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <atomic>
#include <thread>

#include "platform/timing.h"
#include "shell/alert_presenter.h"
#include "shell_test_support.h"

namespace varnix {
namespace {

using testsupport::pumpUntil;
using testsupport::whenModalShows;

// One alert as it should appear. The keys are looked up in the installed table, and a null
// reasonKey means that the alert has no reason line of its own.
struct ExpectedAlert {
    const char* raw;
    const char* titleKey;
    const char* messageKey;
    const char* reasonKey;
    AlertStyle style;
    AlertButtons buttons;
};

constexpr AlertStyle W = AlertStyle::warning;
constexpr AlertStyle C = AlertStyle::critical;
constexpr AlertButtons OK = AlertButtons::ok;
// The name gives the order in which buttons are added: Cancel before OK, and likewise No before
// Yes below. Index 0 of a two-button alert is therefore the negative one.
constexpr AlertButtons CO = AlertButtons::cancelOk;
constexpr AlertButtons NY = AlertButtons::noYes;

// The 32 alerts in index order, as the program's users and translators know them.
const ExpectedAlert expected[] = {
    {"dialogCustomizeCaution", "dialogCustomizeCautionTitle", "dialogCustomizeCautionMessage", nullptr, W, CO},
    {"dialogInitializeCaution", "dialogInitializeCautionTitle", "dialogInitializeCautionMessage", nullptr, W, CO},
    {"dialogSetAdjustDataComplete", "dialogSetAdjustDataCompleteTitle", "dialogSetAdjustDataCompleteMessage", nullptr, W, OK},
    {"dialogSetDefaultDataComplete", "dialogSetDefaultDataCompleteTitle", "dialogSetDefaultDataCompleteMessage", nullptr, W, OK},
    {"dialogUpdateAdapterConfirm", "dialogUpdateAdapterConfirmTitle", "dialogUpdateAdapterConfirmMessage", nullptr, W, NY},
    {"dialogUpdateAdapterCaution", "dialogUpdateAdapterCautionTitle", "dialogUpdateAdapterCautionMessage", nullptr, W, CO},
    {"dialogUpdateLensConfirm", "dialogUpdateLensConfirmTitle", "dialogUpdateLensConfirmMessage", nullptr, W, NY},
    {"dialogUpdateLensCaution", "dialogUpdateLensCautionTitle", "dialogUpdateLensCautionMessage", nullptr, W, CO},
    {"dialogUpdateLensLatest", "dialogUpdateLensLatestTitle", "dialogUpdateLensLatestMessage", nullptr, W, OK},
    {"dialogUpdateComplete", "dialogUpdateCompleteTitle", "dialogUpdateCompleteMessage", nullptr, W, OK},
    {"dialogUserInformation", "dialogUserInformationTitle", "dialogUserInformationMessage", nullptr, W, OK},
    {"dialogAdapterConnectError", "dialogAdapterConnectErrorTitle", "dialogAdapterConnectErrorMessage", nullptr, C, OK},
    {"dialogLensDisconnectedError", "dialogLensDisconnectedErrorTitle", "dialogLensDisconnectedErrorMessage", nullptr, C, OK},
    {"dialogNerworkConnectError", "dialogNetworkConnectErrorTitle", "dialogNetworkConnectErrorMessage", nullptr, C, OK},
    {"dialogOverCurrentError", "dialogOverCurrentErrorTitle", "dialogOverCurrentErrorMessage", nullptr, C, OK},
    {"dialogLensConnectError", "dialogLensConnectErrorTitle", "dialogLensConnectErrorMessage", nullptr, C, OK},
    {"dialogGetModelInfoError", "dialogGetModelInfoErrorTitle", "dialogGetModelInfoErrorMessage", nullptr, C, OK},
    {"dialogGetAdjustError", "dialogGetAdjustDataErrorTitle", "dialogGetAdjustDataErrorMessage", nullptr, C, OK},
    {"dialogSetAdjustError", "dialogSetAdjustDataErrorTitle", "dialogSetAdjustDataErrorMessage", nullptr, C, OK},
    {"dialogSetDefaultError", "dialogSetDefaultDataErrorTitle", "dialogSetDefaultDataErrorMessage", nullptr, C, OK},
    {"dialogSaveAdjustError", "dialogSaveAdjustDataErrorTitle", "dialogSaveAdjustDataErrorMessage", nullptr, C, OK},
    {"dialogLoadAdjustError", "dialogLoadAdjustDataErrorTitle", "dialogLoadAdjustDataErrorMessage", nullptr, C, OK},
    {"dialogLoadAdjustErrorFormat", "dialogLoadAdjustDataErrorTitle", "dialogLoadAdjustDataErrorMessage", "dialogLoadAdjustDataErrorReasonFormat", C, OK},
    {"dialogLoadAdjustErrorModel", "dialogLoadAdjustDataErrorTitle", "dialogLoadAdjustDataErrorMessage", "dialogLoadAdjustDataErrorReasonModel", C, OK},
    {"dialogLoadAdjustErrorValue", "dialogLoadAdjustDataErrorTitle", "dialogLoadAdjustDataErrorMessage", "dialogLoadAdjustDataErrorReasonValue", C, OK},
    {"dialogUpdateError", "dialogUpdateErrorTitle", "dialogUpdateErrorMessage", nullptr, C, OK},
    {"dialogUpdateErrorNetwork", "dialogUpdateErrorTitle", "dialogUpdateErrorMessage", "dialogUpdateErrorReasonNetwork", C, OK},
    {"dialogUpdateErrorDownload", "dialogUpdateErrorTitle", "dialogUpdateErrorMessage", "dialogUpdateErrorReasonDownload", C, OK},
    {"dialogUpdateErrorDecode", "dialogUpdateErrorTitle", "dialogUpdateErrorMessage", "dialogUpdateErrorReasonDecode", C, OK},
    {"dialogUpdateErrorSend", "dialogUpdateErrorTitle", "dialogUpdateErrorMessage", "dialogUpdateErrorReasonSend", C, OK},
    {"dialogOpenLicense", "dialogOpenLicenseErrorTitle", "dialogOpenLicenseErrorMessage", nullptr, C, OK},
    {"dialogOpenManual", "dialogOpenManualErrorTitle", "dialogOpenManualErrorMessage", nullptr, C, OK},
};
// A new alert without a row stops the build here. The check also keeps the loop below, which runs
// to dialogIdCount, inside the table.
static_assert(std::size(expected) == dialogIdCount);

// Lists the texts in the order the buttons were added, which may differ from their places on
// screen, since Qt arranges them by platform.
QStringList buttonTexts(const AlertDialog& alert) {
    QStringList texts;
    for (const QAbstractButton* b : alert.addedButtons()) {
        texts << b->text();
    }
    return texts;
}

class AlertDialogTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::useEnglishTable(); }
};

TEST_F(AlertDialogTest, EveryAlertHasItsKeysStyleAndButtons) {
    for (std::size_t i = 0; i < dialogIdCount; ++i) {
        const ExpectedAlert& row = expected[i];
        // Rows are matched by position, so an alert inserted in the middle needs its row at the
        // same place, or all rows after it are compared with the wrong alert.
        const DialogId id = dialogIdAt(i);
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(dialogIdRawValue(id), row.raw);
        EXPECT_EQ(dialogIdFromRawValue(row.raw), id);

        AlertDialog alert;
        alert.fill(id);
        EXPECT_EQ(alert.text(), localized(row.titleKey));
        // The expected text is the message, followed by a line break and the reason where the row
        // has one. dialogUpdateErrorSend thus shows two lines' worth of keys, dialogUpdateError
        // just its message.
        QString informative = localized(row.messageKey);
        if (row.reasonKey != nullptr) {
            informative += QLatin1Char('\n') + localized(row.reasonKey);
        }
        EXPECT_EQ(alert.informativeText(), informative);
        // A missing key is shown as the key itself, so the comparison of title texts above would
        // pass even without a translation. This line catches that case.
        EXPECT_NE(alert.text(), QString::fromUtf8(row.titleKey)) << "English table lacks the title";
        EXPECT_EQ(alert.alertStyle(), row.style);
        if (row.style == C) {
            EXPECT_EQ(alert.icon(), QMessageBox::Critical);
        } else {
            // The application's icon, never an empty space.
            const QImage shown = alert.iconPixmap().toImage();
            ASSERT_FALSE(shown.isNull());
            const QImage appIcon =
                QIcon(QString::fromLatin1(applicationIconPath)).pixmap(shown.size()).toImage();
            // Both images are brought to one pixel format first, as QImage counts images of
            // different formats as unequal even when they look the same.
            EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), appIcon.convertToFormat(QImage::Format_ARGB32));
        }
        switch (row.buttons) {
            case OK:
                EXPECT_EQ(buttonTexts(alert), QStringList{localized("dialogBtnOK")});
                break;
            case CO:
                EXPECT_EQ(buttonTexts(alert), (QStringList{localized("dialogBtnCancel"), localized("dialogBtnOK")}));
                break;
            case NY:
                EXPECT_EQ(buttonTexts(alert), (QStringList{localized("dialogBtnNo"), localized("dialogBtnYes")}));
                break;
        }
    }
}

TEST_F(AlertDialogTest, RawValuesAndResponsesConvertBothWays) {
    // The raw value keeps the spelling "Nerwork", while the enumerator and the text keys use
    // "Network". The regular spelling is not accepted as a raw value, so correcting it would break
    // the lookup of the existing one.
    EXPECT_EQ(dialogIdFromRawValue("dialogNerworkConnectError"), DialogId::dialogNetworkConnectError);
    EXPECT_EQ(dialogIdFromRawValue("dialogNetworkConnectError"), std::nullopt);
    EXPECT_EQ(dialogIdFromRawValue("dialogopenlicense"), std::nullopt);
    EXPECT_EQ(dialogIdFromRawValue(""), std::nullopt);
    // Two encodings meet here: the raw numbers have 0 for yes and 1 for no, and the boolean answer
    // has false for yes and true for no. Reading true as consent would turn every answer around.
    EXPECT_EQ(dialogResponseFromRaw(0), DialogResponse::yes);
    EXPECT_EQ(dialogResponseFromRaw(1), DialogResponse::no);
    EXPECT_EQ(dialogResponseFromRaw(2), std::nullopt);
    EXPECT_EQ(dialogResponseFromRaw(-1), std::nullopt);
    EXPECT_EQ(dialogResponseFromAnswer(false), DialogResponse::yes);
    EXPECT_EQ(dialogResponseFromAnswer(true), DialogResponse::no);
}

TEST_F(AlertDialogTest, CallerReasonFollowsTheMessageAndItsOwnReason) {
    struct Case {
        DialogId id;
        std::optional<QString> reason;
        QString expected;
    };
    // The full order is message, the alert's own reason, then the caller's reason, each on a new
    // line. The last case below shows that a reason that is present but empty still adds its line
    // break, unlike an absent one.
    const QString send = localized("dialogUpdateErrorMessage") + "\n" + localized("dialogUpdateErrorReasonSend");
    const QString save = localized("dialogSaveAdjustDataErrorMessage");
    const Case cases[] = {
        {DialogId::dialogUpdateErrorSend, QStringLiteral("port gone"), send + "\nport gone"},
        {DialogId::dialogUpdateErrorSend, std::nullopt, send},
        {DialogId::dialogSaveAdjustError, QStringLiteral("Permission denied"), save + "\nPermission denied"},
        {DialogId::dialogSaveAdjustError, std::nullopt, save},
        {DialogId::dialogSaveAdjustError, QString(), save + "\n"},
    };
    for (const Case& c : cases) {
        AlertDialog alert;
        alert.fill(c.id, c.reason);
        EXPECT_EQ(alert.informativeText(), c.expected);
    }
}

// Where the caller knows the cause better than the alert, its title and message
// take their places; the alert's own reason line, the caller's reason, the style
// and the buttons stay the alert's.
TEST_F(AlertDialogTest, ACallersTitleAndMessageTakeThePlacesOfTheAlertsOwn) {
    // The constructor sets the caller's reason; title and message are set separately, and one left
    // unset would leave the alert's own text in place.
    AlertDetail detail(QStringLiteral("after OK"));
    detail.title = QStringLiteral("Cause");
    detail.message = QStringLiteral("What happened.");
    AlertDialog send;
    send.fill(DialogId::dialogUpdateErrorSend, detail);
    EXPECT_EQ(send.text(), QStringLiteral("Cause"));
    EXPECT_EQ(send.informativeText(),
              QStringLiteral("What happened.\n") + localized("dialogUpdateErrorReasonSend") + QStringLiteral("\nafter OK"));
    EXPECT_EQ(send.alertStyle(), AlertStyle::critical);
    EXPECT_EQ(buttonTexts(send), QStringList{localized("dialogBtnOK")});

    AlertDialog caution;
    // With no caller's reason, and none belonging to this alert, the informative text must be the
    // bare message without a trailing line break.
    detail.reason.reset();
    caution.fill(DialogId::dialogCustomizeCaution, detail);
    EXPECT_EQ(caution.text(), QStringLiteral("Cause"));
    EXPECT_EQ(caution.informativeText(), QStringLiteral("What happened."));
    EXPECT_EQ(caution.alertStyle(), AlertStyle::warning);
    EXPECT_EQ(buttonTexts(caution), (QStringList{localized("dialogBtnCancel"), localized("dialogBtnOK")}));
}

TEST_F(AlertDialogTest, TextsAreShownAsPlainText) {
    AlertDialog alert;
    // Reasons may contain text from outside the program, such as a system error or a file name.
    // Shown as rich text, the tags would vanish or take effect instead of being readable.
    alert.fill(DialogId::dialogSaveAdjustError, QStringLiteral("<b>not bold</b> <img src=x>"));
    EXPECT_EQ(alert.textFormat(), Qt::PlainText);
    // QMessageBox shows the informative text in a label of its own, so its format is checked
    // separately. The label is found by an object name internal to Qt, hence the null check before
    // it is used.
    auto* informative = alert.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    EXPECT_TRUE(informative->text().endsWith(QStringLiteral("<b>not bold</b> <img src=x>")));
}

TEST(AlertDialogKeys, AMissingKeyShowsTheKey) {
    // No table installed (whatever an earlier test installed): every text is its key.
    removeLocalization();
    // This is a plain TEST, so the fixture's SetUp does not install the English table again.
    AlertDialog alert;
    alert.fill(DialogId::dialogLoadAdjustErrorModel);
    EXPECT_EQ(alert.text(), QStringLiteral("dialogLoadAdjustDataErrorTitle"));
    EXPECT_EQ(alert.informativeText(),
              QStringLiteral("dialogLoadAdjustDataErrorMessage\ndialogLoadAdjustDataErrorReasonModel"));
    // Buttons use the same lookup, so they fall back to their key as well.
    EXPECT_EQ(buttonTexts(alert), QStringList{QStringLiteral("dialogBtnOK")});
    EXPECT_EQ(localized("noSuchKeyAnywhere"), QStringLiteral("noSuchKeyAnywhere"));
}

// The rule depends on the number of buttons. With two, index 0 and a dismissal both give true, the
// negative answer, and index 1 gives false. With one button the answer is false in any case, so
// dismissing a mere notice does not count as a refusal.
TEST(AlertAnswerRule, PressedButtonsAndDismissals) {
    struct Case {
        std::optional<int> pressed;
        int buttons;
        bool answer;
    };
    const Case cases[] = {
        {0, 2, true},              // Cancel / No
        {1, 2, false},             // OK / Yes
        {std::nullopt, 2, true},   // dismissed: never OK or Yes
        {0, 1, false},             // the only button
        {std::nullopt, 1, false},  // a one-button alert has only one answer
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AlertDialog::answerFor(c.pressed, c.buttons), c.answer)
            << "pressed " << c.pressed.value_or(-1) << " of " << c.buttons;
    }
}

// Ways to end an alert. The last three press no button directly; abortedRun ends the dialog's run
// from code, as happens when a run is stopped from elsewhere.
enum class Gesture { firstButton, secondButton, escape, closeBox, abortedRun };

bool answerAfter(DialogId id, Gesture gesture) {
    // Must be registered first, since showDialog returns only after the gesture has ended the
    // dialog.
    whenModalShows([gesture](QWidget* modal) {
        auto* alert = qobject_cast<AlertDialog*>(modal);
        ASSERT_NE(alert, nullptr);
        switch (gesture) {
            case Gesture::firstButton:
                alert->addedButtons().front()->click();
                break;
            // back() is the last button added, OK or Yes in a two-button alert. With a single
            // button it would be the same as firstButton.
            case Gesture::secondButton:
                alert->addedButtons().back()->click();
                break;
            case Gesture::escape: {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                // sendEvent delivers the event before it returns and does not take ownership, so
                // an event on the stack is fine here.
                QCoreApplication::sendEvent(alert, &escape);
                break;
            }
            case Gesture::closeBox:
                alert->close();
                break;
            case Gesture::abortedRun:
                // Closes with result 0 without a click, so the dialog has no pressed button to
                // derive the answer from.
                alert->done(0);
                break;
        }
    });
    AlertDialog alert;
    return alert.showDialog(id);
}

TEST_F(AlertDialogTest, RealAlertAnswersByButtonAndDismissalIsNegative) {
    struct Case {
        DialogId id;
        Gesture gesture;
        bool answer;
    };
    // The same gesture can give opposite answers: Escape on the customize caution, with Cancel and
    // OK, gives true, and Escape on the user information, with OK alone, gives false.
    const Case cases[] = {
        {DialogId::dialogCustomizeCaution, Gesture::firstButton, true},
        {DialogId::dialogCustomizeCaution, Gesture::secondButton, false},
        {DialogId::dialogUpdateAdapterConfirm, Gesture::firstButton, true},
        {DialogId::dialogUpdateAdapterConfirm, Gesture::secondButton, false},
        {DialogId::dialogCustomizeCaution, Gesture::escape, true},
        {DialogId::dialogInitializeCaution, Gesture::closeBox, true},
        {DialogId::dialogUpdateLensCaution, Gesture::abortedRun, true},
        {DialogId::dialogUserInformation, Gesture::firstButton, false},
        {DialogId::dialogUserInformation, Gesture::escape, false},
        {DialogId::dialogAdapterConnectError, Gesture::abortedRun, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(answerAfter(c.id, c.gesture), c.answer)
            << dialogIdRawValue(c.id) << " gesture " << static_cast<int>(c.gesture);
    }
}

TEST_F(AlertDialogTest, AlertFromAWorkerThreadHoldsItUntilAnswered) {
    // Changes a copy of the current timing; the scoped object puts it into force for this test
    // only.
    auto t = platform::timing();
    t.dialogAnswerPoll = std::chrono::milliseconds(5);
    platform::ScopedTiming timing(t);

    std::atomic<bool> returned{false};
    std::atomic<int> answer{-1};
    bool stillWaitingWhileShown = false;
    QString shownTitle;
    whenModalShows([&](QWidget* modal) {
        auto* alert = qobject_cast<AlertDialog*>(modal);
        ASSERT_NE(alert, nullptr);
        shownTitle = alert->text();
        // Give the worker time to return if it did not wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Read before the click. The 30 ms sleep spans several of the 5 ms polls, so a worker that
        // does not really wait would have set the flag by now.
        stillWaitingWhileShown = !returned.load();
        alert->addedButtons().front()->click();  // Cancel
    });
    std::thread worker([&] {
        answer = raw(showAlert(DialogId::dialogCustomizeCaution));
        returned = true;
    });
    // The alert is shown on the main thread, which must therefore handle events while the worker
    // waits. Joining the worker before this point would leave both threads waiting for each other.
    EXPECT_TRUE(pumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(stillWaitingWhileShown);
    EXPECT_EQ(shownTitle, localized("dialogCustomizeCautionTitle"));
    // The first button was Cancel, so the worker receives no.
    EXPECT_EQ(answer.load(), raw(DialogResponse::no));
}

TEST_F(AlertDialogTest, AsyncAlertReturnsAtOnceAndAnswersOnAnotherThread) {
    auto t = platform::timing();
    t.dialogAnswerPollAsync = std::chrono::milliseconds(1);
    platform::ScopedTiming timing(t);

    std::vector<DialogId> shown;
    ScopedAlertResponder responder([&](const AlertDialog& alert) -> std::optional<int> {
        shown.push_back(*alert.dialogId());
        return 1;  // Yes
    });
    std::atomic<bool> answered{false};
    std::atomic<int> response{-1};
    std::thread::id handlerThread;
    // The handler writes to locals of this test by reference, so the test may not return before
    // the handler has run.
    showAlertAsync(DialogId::dialogUpdateAdapterConfirm, std::nullopt, [&](DialogId id, DialogResponse r) {
        EXPECT_EQ(id, DialogId::dialogUpdateAdapterConfirm);
        handlerThread = std::this_thread::get_id();
        response = raw(r);
        // Set last: once the main thread sees this flag, the thread id and the response have been
        // written and can be read. The id is not atomic and relies on this order.
        answered = true;
    });
    // The alert waits for the main thread's events, so nothing can have been shown until pumpUntil
    // below runs them.
    EXPECT_TRUE(shown.empty()) << "shown before the call returned";
    EXPECT_TRUE(pumpUntil([&] { return answered.load(); }));
    // The flag is set inside the handler, which may still be running at that moment. Waiting for
    // the queue makes sure that it has finished with the test's locals.
    EXPECT_TRUE(platform::globalQueue().waitIdle(std::chrono::seconds(5)));
    EXPECT_EQ(shown, std::vector<DialogId>{DialogId::dialogUpdateAdapterConfirm});
    EXPECT_EQ(response.load(), raw(DialogResponse::yes));
    EXPECT_NE(handlerThread, std::this_thread::get_id());
}

TEST_F(AlertDialogTest, AlertsOpenOverTheWindowTheyBelongToFromAnyThread) {
    auto t = platform::timing();
    t.dialogAnswerPoll = std::chrono::milliseconds(5);
    platform::ScopedTiming timing(t);
    testsupport::ScopedDialogOwner owner;
    for (const bool fromWorker : {false, true}) {
        SCOPED_TRACE(fromWorker ? "from a worker thread" : "on the main thread");
        // Starts with a fault, so the test also fails if the alert never appears and the callback
        // does not run.
        QStringList faults{QStringLiteral("not shown")};
        bool dialogFrame = false;
        Qt::WindowModality modality = Qt::NonModal;
        // Placement, frame and modality are read while the alert is open, because the dialog is
        // gone once showAlert has returned.
        whenModalShows([&](QWidget* modal) {
            faults = testsupport::placementFaults(*modal, owner.window);
            dialogFrame = testsupport::hasDialogFrame(*modal);
            modality = modal->windowModality();
            qobject_cast<AlertDialog*>(modal)->addedButtons().front()->click();
        });
        if (fromWorker) {
            std::atomic<bool> returned{false};
            std::thread worker([&] {
                showAlert(DialogId::dialogLoadAdjustErrorModel);
                returned = true;
            });
            // On a worker the alert needs the main thread to handle events; the direct call in the
            // other branch runs its own event loop and needs no pumping.
            EXPECT_TRUE(pumpUntil([&] { return returned.load(); }));
            worker.join();
        } else {
            showAlert(DialogId::dialogLoadAdjustErrorModel);
        }
        EXPECT_EQ(faults, QStringList());
        EXPECT_TRUE(dialogFrame);
        EXPECT_EQ(modality, Qt::ApplicationModal);
    }
}

TEST_F(AlertDialogTest, MainThreadAlertRunsAtOnce) {
    int calls = 0;
    ScopedAlertResponder responder([&](const AlertDialog&) -> std::optional<int> {
        ++calls;
        return std::nullopt;  // dismissed
    });
    // The responder reports no pressed button. For an alert with two buttons that counts as the
    // negative answer.
    EXPECT_EQ(showAlert(DialogId::dialogInitializeCaution), DialogResponse::no);
    EXPECT_EQ(calls, 1);
    // Zero pending tasks shows that the alert was run directly. If it had been posted to the main
    // queue and waited for there, the main thread would have been waiting for itself.
    EXPECT_EQ(platform::mainQueue().runPending(), 0u);
}

}  // namespace
}  // namespace varnix
