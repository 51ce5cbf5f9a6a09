// The adjustment files' open and save choices as the file commands see them: no widgets.
#pragma once

#include <QUrl>

namespace varnix {

// How one showing of a file dialog ended.
struct FileChoice {
    bool accepted = false;  // ended with OK; false: the user cancelled
    QUrl url;               // the chosen location; empty when the dialog gave none

    static FileChoice cancelled() { return {}; }
    static FileChoice chosen(QUrl url) { return {true, std::move(url)}; }
};

// The open and save dialogs of the adjustment files, as the file commands use
// them; the desktop's dialogs are QtAdjustFileChooser (qt_adjust_file_chooser.h),
// tests put scripted choices in their place. Main thread only.
class AdjustFileChooser {
public:
    virtual ~AdjustFileChooser() = default;
    virtual FileChoice chooseFileToOpen() = 0;
    // A name chosen without the extension comes back with it, and an existing file
    // of that final name has been confirmed for replacing.
    virtual FileChoice chooseFileToSave() = 0;
};

}  // namespace varnix
