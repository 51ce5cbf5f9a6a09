// LensScreenView: what the lens screen's controller writes to its widget; an interface without widgets.
#pragma once

#include <QImage>
#include <QString>
#include <memory>

#include "shell/dialog_id.h"
#include "shell/lens_screen_commands.h"

namespace varnix {

// The fixed texts of the lens screen, looked up once when the screen is made.
struct LensScreenTexts {
    QString infoModel;
    QString infoMount;
    QString infoFirmware;
    QString btnUpdate;
    QString tabFocusAdjustment;
    QString tabFocusLimiter;  // key "tabLimiter"
    QString tabMiscellaneous;
    QString btnCustomLoad;
    QString btnCustomSave;
    QString btnFactoryDefault;
    QString btnCustomSet;
};

// The header's copies, taken once when the screen is made. The machine name may
// hold a line break; all of them are shown as plain text.
struct LensScreenHeader {
    QImage lensImage;  // null: no picture
    QString machineName;
    QString modelName;
    QString mountName;
};

// The progress panel as the lens screen drives it.
class LensScreenPanel {
public:
    virtual ~LensScreenPanel() = default;
    // Main thread: shows the panel for `id` modally; returns once stop() ended the run.
    virtual void run(DialogViewId id) = 0;
    // Any thread: ends the modal run and closes the panel on the main queue. A stop
    // that comes before the run has begun ends that run at once.
    virtual void stop() = 0;
};

// What the lens screen's controller writes to its widget; main thread only.
class LensScreenView {
public:
    virtual ~LensScreenView() = default;
    virtual void showTexts(const LensScreenTexts& texts) = 0;
    virtual void showHeader(const LensScreenHeader& header) = 0;
    virtual void setFirmwareVersionText(const QString& text) = 0;
    // The segment the control shows as selected (no switch of its own).
    virtual void setSelectedSegment(LensTab segment) = 0;
    virtual int selectedSegment() const = 0;
    // The tab page at this index comes to the front.
    virtual void selectTab(int index) = 0;
    // Detaches the controls from their actions (the screen is going away).
    virtual void releaseActions() = 0;
    // The screen's one progress panel, made when the view loads.
    virtual std::shared_ptr<LensScreenPanel> makeProgressPanel() = 0;
};

}  // namespace varnix
