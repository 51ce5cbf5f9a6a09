#pragma once

#include <QUrl>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace varnix {

// The adjustment file's type: the only one the file dialogs offer, the extension a
// loaded file must have and the one added to a saved name that lacks it.
inline constexpr std::string_view adjustDataExtension = "vxld";

// The extension of the path's last component: what follows its last "." (none
// when the component has no "." after its first character).
std::string pathExtension(std::string_view path);
// The path itself when its extension is exactly "vxld" (case-sensitive), else
// the path, a "." and "vxld".
std::string pathWithAdjustExtension(std::string_view path);

// How one showing of a file dialog ended.
struct FileChoice {
    bool accepted = false;  // ended with OK; false: the user cancelled
    QUrl url;               // the chosen location; empty when the dialog gave none

    static FileChoice cancelled() { return {}; }
    static FileChoice chosen(QUrl url) { return {true, std::move(url)}; }
};

// The open and save dialogs of the adjustment files, as the file commands use
// them; tests put scripted choices in their place. Main thread only.
class AdjustFileChooser {
public:
    virtual ~AdjustFileChooser() = default;
    virtual FileChoice chooseFileToOpen() = 0;
    // A name chosen without the extension comes back with it, and an existing file
    // of that final name has been confirmed for replacing.
    virtual FileChoice chooseFileToSave() = 0;
};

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
