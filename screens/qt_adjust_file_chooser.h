// QtAdjustFileChooser: opens the desktop's file dialogs (widgets) for the file commands.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "screens/file_chooser.h"

namespace varnix {

// The desktop's file dialogs (Qt's own, modal to `parent`), offering "*.vxld" only.
class QtAdjustFileChooser : public AdjustFileChooser {
public:
    explicit QtAdjustFileChooser(QWidget* parent = nullptr) : parent_(parent) {}

    FileChoice chooseFileToOpen() override;
    FileChoice chooseFileToSave() override;

    // The folder the next dialog starts in (afterwards: the folder last chosen in).
    void setStartFolder(const QString& folder) { lastFolder_ = folder; }

private:
    QPointer<QWidget> parent_;
    QString lastFolder_;
};

}  // namespace varnix
