#include "shell/about_window.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "platform/file_system.h"
#include "shell/alert_presenter.h"
#include "varnix/compiled_settings.h"

namespace varnix {
namespace {

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Without this the label guesses the format, and a text that looks like markup would be
    // rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

}  // namespace

BackgroundView::BackgroundView(QWidget* parent) : QWidget(parent) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    // A child widget does not paint its palette's window colour by itself; without this line the
    // white set above would not show.
    setAutoFillBackground(true);
}

// The localised texts are members with in-class initialisers, so they are ready before this body
// uses them and stay fixed for the life of the view.
ViewControllerAboutApp::ViewControllerAboutApp(UrlOpener opener, QString licenceFolder, QWidget* parent)
    : BackgroundView(parent), opener_(std::move(opener)), licenceFolder_(std::move(licenceFolder)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    auto* name = plainLabel(appNameText, this);
    QFont nameFont = name->font();
    nameFont.setBold(true);
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.4);
    name->setFont(nameFont);
    layout->addWidget(name);
    layout->addWidget(plainLabel(aboutTitleText, this));
    txtAppVersion_ = plainLabel(QString(), this);
    txtAppVersion_->setObjectName(QStringLiteral("txtAppVersion"));
    layout->addWidget(txtAppVersion_);
    layout->addWidget(plainLabel(aboutCopyrightText, this));
    licenceButton_ = new QPushButton(aboutBtnLicenseText, this);
    licenceButton_->setObjectName(QStringLiteral("licenceButton"));
    layout->addWidget(licenceButton_, 0, Qt::AlignHCenter);
    connect(licenceButton_, &QPushButton::clicked, this, &ViewControllerAboutApp::openLicenseAgreement);

    // The words are followed directly by the number; a separator belongs to the text.
    txtAppVersion_->setText(aboutVersionText + applicationVersion());
}

bool ViewControllerAboutApp::isPlainFileName(const QString& name) {
    if (!platform::isPlainFileName(name.toStdString())) return false;
    // Besides staying in its folder, the name holds letters and digits of any
    // script only: each language may name a document of its own.
    static const QRegularExpression plain(QStringLiteral("^[\\p{L}\\p{N}][\\p{L}\\p{N}\\p{M}._-]*$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    // "Licence_en" passes; ".hidden" fails on its first character; "a..b" fits the pattern and is
    // refused only by the second test.
    return plain.match(name).hasMatch() && !name.contains(QLatin1String(".."));
}

QString ViewControllerAboutApp::applicationVersion() { return QString::fromUtf8(settings::versionString); }

std::optional<QString> ViewControllerAboutApp::licenceDocumentPath() const {
    // The name comes from a translation and is joined to a folder below, so it is checked first,
    // still without its extension.
    if (!isPlainFileName(licenseFileNameText)) {
        return std::nullopt;
    }
    const QString fileName = licenseFileNameText + QStringLiteral(".pdf");
    QFile resource(licenceFolder_ + QLatin1Char('/') + fileName);
    if (!resource.exists()) {
        return std::nullopt;
    }
    // A leading colon marks a Qt resource path. A document in an ordinary folder is returned where
    // it lies, without a copy.
    if (!licenceFolder_.startsWith(QLatin1Char(':'))) {
        return resource.fileName();
    }
    // A viewer cannot read the program's resources: hand it a copy in the user's
    // own cache folder (a shared temporary folder could be prepared by another user).
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                           QStringLiteral("/licence");
    // This also succeeds when the folder already exists, so opening the licence again gets past
    // it.
    if (!QDir().mkpath(folder)) {
        return std::nullopt;
    }
    const QString target = folder + QLatin1Char('/') + fileName;
    // Written whole and then renamed, so that a second instance never sees half a file.
    if (!resource.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QSaveFile copy(target);
    // The target is replaced only by commit; if an earlier step fails, a copy from a previous
    // opening stays as it was. Each opening writes the copy anew.
    if (!copy.open(QIODevice::WriteOnly) || copy.write(resource.readAll()) < 0 || !copy.commit()) {
        return std::nullopt;
    }
    return target;
}

void ViewControllerAboutApp::openLicenseAgreement() {
    const auto path = licenceDocumentPath();
    // The tests run left to right: an empty opener is caught before the call, which would
    // otherwise throw.
    if (path && opener_ && opener_(QUrl::fromLocalFile(*path))) {
        return;
    }
    showAlert(DialogId::dialogOpenLicense);
}

ModalWindowController::ModalWindowController(QWidget* parent) : QDialog(parent) {
    setWindowFlags(dialogWindowFlags());
    // Set before the window is shown, because a change of modality has no effect on a visible
    // window.
    setWindowModality(Qt::ApplicationModal);
}

std::unique_ptr<ModalWindowController> makeAboutWindow(UrlOpener opener, QWidget* parent) {
    auto window = std::make_unique<ModalWindowController>(parent);
    window->setObjectName(QStringLiteral("aboutWindow"));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = new ViewControllerAboutApp(std::move(opener), QStringLiteral(":/licence"), window.get());
    layout->addWidget(content);
    // A window manager lists the window by its title: it names the program.
    window->setWindowTitle(localized("aboutWindowTitle"));
    window->setFixedSize(window->sizeHint().expandedTo(QSize(360, 240)));
    return window;
}

}  // namespace varnix
