#pragma once

#include <QString>
#include <QUrl>
#include <deque>
#include <functional>
#include <string>

#include "screens/file_chooser.h"

namespace varnix::testsupport {

// The choices a user makes, one per showing of a dialog; Cancel once they run out.
class ScriptedChooser : public AdjustFileChooser {
public:
    std::deque<FileChoice> opens;
    std::deque<FileChoice> saves;
    int openShowings = 0;
    int saveShowings = 0;
    std::function<void()> onShow;  // runs at every showing (to look at the state then)

    FileChoice chooseFileToOpen() override { return next(opens, openShowings); }
    FileChoice chooseFileToSave() override { return next(saves, saveShowings); }

private:
    FileChoice next(std::deque<FileChoice>& queue, int& showings) {
        ++showings;
        if (onShow) onShow();
        if (queue.empty()) return FileChoice::cancelled();
        FileChoice choice = queue.front();
        queue.pop_front();
        return choice;
    }
};

inline FileChoice chosenPath(const std::string& path) {
    return FileChoice::chosen(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace varnix::testsupport
