// Widgets: the About window (ViewControllerAboutApp, named as the design names
// it) and the modal window that carries it (ModalWindowController, a dialog).
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "shell/app_delegate.h"
#include "shell/localization.h"

class QLabel;
class QPushButton;

namespace varnix {

// A view that paints its background white.
class BackgroundView : public QWidget {
    Q_OBJECT

public:
    explicit BackgroundView(QWidget* parent = nullptr);
};

// The content of the About window: name, title, copyright, version and the
// licence button.
class ViewControllerAboutApp : public BackgroundView {
    Q_OBJECT

public:
    // `licenceFolder` is the resource folder holding the licence documents.
    explicit ViewControllerAboutApp(UrlOpener opener, QString licenceFolder = QStringLiteral(":/licence"),
                                    QWidget* parent = nullptr);

    const QString aboutTitleText = localized("aboutTitle");
    const QString appNameText = localized("appName");
    const QString aboutVersionText = localized("aboutVersion");
    const QString aboutCopyrightText = localized("aboutCopyright");
    const QString aboutBtnLicenseText = localized("aboutBtnLicense");
    const QString licenseFileNameText = localized("licenseFileName");

    QLabel* txtAppVersion() const { return txtAppVersion_; }
    QPushButton* licenceButton() const { return licenceButton_; }

    // Opens the licence document in the system's viewer; shows dialogOpenLicense
    // when there is none or it does not open. The window stays open either way.
    void openLicenseAgreement();

    // The licence document as a file the viewer can open, or none. The localised
    // name must be a plain file name.
    std::optional<QString> licenceDocumentPath() const;

    // A name without folders, dots in front or anything a path could make use of.
    static bool isPlainFileName(const QString& name);

    // The version of the build.
    static QString applicationVersion();

private:
    UrlOpener opener_;
    QString licenceFolder_;
    QLabel* txtAppVersion_ = nullptr;
    QPushButton* licenceButton_ = nullptr;
};

// A window run modally whose closing ends its own modal run, and no other.
class ModalWindowController : public QDialog {
    Q_OBJECT

public:
    explicit ModalWindowController(QWidget* parent = nullptr);
};

// A new About window with its content, ready to be run modally; with a parent
// it opens over the parent's window.
std::unique_ptr<ModalWindowController> makeAboutWindow(UrlOpener opener, QWidget* parent = nullptr);

}  // namespace varnix
