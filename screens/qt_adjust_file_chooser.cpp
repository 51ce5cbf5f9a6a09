#include "screens/qt_adjust_file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "adjustment/adjust_file.h"
#include "shell/localization.h"

namespace varnix {

namespace {

QString adjustFileFilter() {
    const QString extension = QString::fromUtf8(adjustDataExtension.data(), qsizetype(adjustDataExtension.size()));
    return localized("adjustFileFilter") + QStringLiteral(" (*.") + extension + QStringLiteral(")");
}

// Asks whether the file at `path` may be replaced; true for Yes.
bool confirmReplace(QWidget* parent, const QString& path) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setTextFormat(Qt::PlainText);
    box.setText(localized("fileReplaceQuestion").arg(QFileInfo(path).fileName()));
    box.setInformativeText(localized("fileReplaceInformative"));
    // No, then Yes, as in the program's own alerts: one role keeps the order of adding.
    QPushButton* no = box.addButton(localized("dialogBtnNo"), QMessageBox::AcceptRole);
    QPushButton* yes = box.addButton(localized("dialogBtnYes"), QMessageBox::AcceptRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

// A save dialog that settles the final name (with the extension) before it asks
// about replacing, so the question names the file that will be written.
class AdjustFileSaveWindow : public QFileDialog {
public:
    explicit AdjustFileSaveWindow(QWidget* parent) : QFileDialog(parent) {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        setOption(QFileDialog::DontUseNativeDialog);
        setOption(QFileDialog::DontConfirmOverwrite);
        setNameFilter(adjustFileFilter());
    }

    const QString& finalPath() const { return finalPath_; }

protected:
    void accept() override {
        const QStringList files = selectedFiles();
        const QString chosen = files.value(0);
        if (chosen.isEmpty() || QFileInfo(chosen).isDir()) {
            QFileDialog::accept();  // no name yet, or a folder to step into
            return;
        }
        const QString path = QString::fromStdString(pathWithAdjustExtension(chosen.toStdString()));
        if (QFileInfo::exists(path) && !confirmReplace(this, path)) {
            return;  // stays open for another name
        }
        finalPath_ = path;
        QDialog::accept();
    }

private:
    QString finalPath_;
};

}  // namespace

FileChoice QtAdjustFileChooser::chooseFileToOpen() {
    QFileDialog dialog(parent_.data());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(adjustFileFilter());
    if (!lastFolder_.isEmpty()) {
        dialog.setDirectory(lastFolder_);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return FileChoice::cancelled();
    }
    lastFolder_ = dialog.directory().absolutePath();
    const QList<QUrl> urls = dialog.selectedUrls();
    return FileChoice::chosen(urls.value(0));
}

FileChoice QtAdjustFileChooser::chooseFileToSave() {
    AdjustFileSaveWindow dialog(parent_.data());
    if (!lastFolder_.isEmpty()) {
        dialog.setDirectory(lastFolder_);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return FileChoice::cancelled();
    }
    lastFolder_ = dialog.directory().absolutePath();
    if (dialog.finalPath().isEmpty()) {
        return FileChoice::chosen(QUrl());
    }
    return FileChoice::chosen(QUrl::fromLocalFile(dialog.finalPath()));
}

}  // namespace varnix
