/*
 * Runs the chooser's save and open dialogs for real and answers them from timers that fire inside
 * the dialogs' own event loops. The choose calls return only when their dialog has closed, so each
 * test arms its answers first, then makes the call and compares the result with paths in a
 * temporary folder. Answers can nest: the one for the file dialog arms the one for the question
 * that accepting a name may bring up.
 */
#include "screens/qt_adjust_file_chooser.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>

#include "shell_test_support.h"
#include "tests/support/temp_folder.h"

namespace varnix {
namespace {

using testsupport::TempFolder;
using testsupport::readBytes;
using testsupport::writeBytes;

// Calls `action` once the application's modal window is a T, from inside its modal run.
template <typename T>
void whenModalIs(std::function<void(T*)> action) {
    auto* timer = testsupport::newModalAnswerTimer();
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        // A tick that finds no visible modal window of type T does nothing and leaves the timer
        // running, so an answer may be armed long before its dialog appears.
        if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget()); modal != nullptr && modal->isVisible()) {
            // Stopped before the action runs, or a later tick could answer the same window twice.
            // The deletion is deferred because this lambda, and the action it holds, belong to a
            // connection of the timer that is now firing.
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start();
}

// Types a name into the dialog and presses its Save/Open button.
void typeAndAccept(QFileDialog* dialog, const QString& name) {
    // This is the object name of the name field in Qt's own dialog widget. The assertion leaves
    // only this function, so the test goes on after a failure here.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(name);
    // Queued, so accept runs from the event loop after the calling answer has returned. Accepting
    // can open a modal question, and a direct call would nest that question's loop inside the
    // timer callback.
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
}

// Matches the exact visible text, which is why the fixture loads the English table first. If no
// button matches, the failure is recorded and the box stays open.
void press(QMessageBox* box, const QString& text) {
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == text) {
            b->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

class QtAdjustFileChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::useEnglishTable();
        // Bare names typed into the dialog, such as "lens", are looked up in this folder.
        chooser.setStartFolder(QString::fromStdString(folder.path()));
    }
    TempFolder folder;
    QtAdjustFileChooser chooser;
};

TEST_F(QtAdjustFileChooserTest, SaveAsksAboutTheFileThatWillReallyBeWritten) {
    writeBytes(folder.file("lens.vxld"), "old");
    QStringList questions;
    // "lens" becomes lens.vxld, which exists: No keeps the dialog, Yes takes it.
    whenModalIs<QFileDialog>([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->nameFilters(), QStringList{"Adjustment files (*.vxld)"});
        // The dialog pointer is captured by value because the parameter of the outer lambda is
        // gone by the time the box appears.
        whenModalIs<QMessageBox>([&, dialog](QMessageBox* box) {
            questions << box->text();
            // No first, then Yes, as in the program's own alerts; Escape is No.
            QStringList order;
            for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) {
                if (b->isVisible()) order << b->text();
            }
            // Sorted by horizontal position, so the comparison below is about the order on screen
            // and not the order in which the buttons were created.
            std::sort(order.begin(), order.end(), [box](const QString& a, const QString& b) {
                const auto x = [box](const QString& text) {
                    for (QAbstractButton* button : box->buttons()) {
                        // Mapped to the box so that all positions share one origin, whatever
                        // widget in between holds the buttons.
                        if (button->text() == text) return button->mapTo(box, QPoint(0, 0)).x();
                    }
                    return -1;
                };
                return x(a) < x(b);
            });
            EXPECT_EQ(order, (QStringList{"No", "Yes"}));
            EXPECT_EQ(box->escapeButton() != nullptr ? box->escapeButton()->text() : QString(), QStringLiteral("No"));
            // Armed before No is pressed, to be ready for the second question that typing "lens"
            // again brings up.
            whenModalIs<QMessageBox>([&](QMessageBox* again) {
                questions << again->text();
                press(again, "Yes");
            });
            press(box, "No");
            typeAndAccept(dialog, QStringLiteral("lens"));
        });
        typeAndAccept(dialog, QStringLiteral("lens"));
    });

    const FileChoice choice = chooser.chooseFileToSave();

    ASSERT_TRUE(choice.accepted);
    EXPECT_EQ(choice.url.toLocalFile().toStdString(), folder.file("lens.vxld"));
    // One question per accept: the first was answered No, the second Yes.
    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].contains("lens.vxld")) << questions[0].toStdString();
    EXPECT_EQ(readBytes(folder.file("lens.vxld")), "old") << "the chooser itself writes nothing";
}

TEST_F(QtAdjustFileChooserTest, SaveUnderANewNameAsksNothingAndCancelGivesNoLocation) {
    bool asked = false;
    whenModalIs<QFileDialog>([&](QFileDialog* dialog) {
        whenModalIs<QMessageBox>([&](QMessageBox* box) {
            asked = true;
            // An unexpected question is closed, so that the test fails on the flag and does not
            // hang in the dialog.
            box->reject();
        });
        typeAndAccept(dialog, QStringLiteral("fresh"));
    });
    const FileChoice fresh = chooser.chooseFileToSave();
    EXPECT_TRUE(fresh.accepted);
    EXPECT_EQ(fresh.url.toLocalFile().toStdString(), folder.file("fresh.vxld"));
    // Gives a question that comes late the time to appear and be noticed before the flag is read.
    testsupport::pumpFor(std::chrono::milliseconds(30));
    EXPECT_FALSE(asked);

    whenModalIs<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_FALSE(chooser.chooseFileToSave().accepted);
}

TEST_F(QtAdjustFileChooserTest, OpenOffersAdjustmentFilesAndGivesTheChosenOne) {
    // The file has to exist: in ExistingFile mode Qt does not accept a name that is not there, and
    // the dialog would stay open.
    writeBytes(folder.file("mine.vxld"), "x");
    whenModalIs<QFileDialog>([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->nameFilters(), QStringList{"Adjustment files (*.vxld)"});
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        typeAndAccept(dialog, QStringLiteral("mine.vxld"));
    });
    const FileChoice choice = chooser.chooseFileToOpen();
    ASSERT_TRUE(choice.accepted);
    EXPECT_EQ(choice.url.toLocalFile().toStdString(), folder.file("mine.vxld"));

    whenModalIs<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_FALSE(chooser.chooseFileToOpen().accepted);
}

}  // namespace
}  // namespace varnix
