#include "shell/initial_screen.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>

#include "firmware/ui/update_window.h"
#include "shell/alert_presenter.h"
#include "shell/localization.h"
#include "ui_initial_screen.h"

namespace varnix {
namespace {

constexpr int pictureSide = 150;
const QColor lineColor(0x44, 0x4a, 0x55);

// A plain drawing of a computer screen on its stand.
QPixmap computerPicture(qreal ratio) {
    QPixmap pixmap(QSize(pictureSide, pictureSide) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(lineColor, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(0xe8, 0xee, 0xf6));
    p.drawRoundedRect(QRectF(12, 22, 126, 84), 8, 8);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(75, 106), QPointF(75, 126));
    p.drawLine(QPointF(48, 128), QPointF(102, 128));
    return pixmap;
}

// The USB cable between the two: a line with a plug at each end.
QPixmap cablePicture(qreal ratio) {
    const QSize size(160, 24);
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(lineColor, 3, Qt::DashLine, Qt::RoundCap));
    p.drawLine(QPointF(18, 12), QPointF(142, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(lineColor);
    p.drawRoundedRect(QRectF(2, 6, 16, 12), 2, 2);
    p.drawRoundedRect(QRectF(142, 6, 16, 12), 2, 2);
    return pixmap;
}

QString text(std::string_view key) { return localized(std::string(key).c_str()); }

// Keeps the start-up screen's controller alive as the update window's result
// receiver (the window holds it only weakly) until the window is gone.
class ResultDelegateKeeper : public QObject {
public:
    ResultDelegateKeeper(std::shared_ptr<UpdateResultDelegate> delegate, QObject* parent)
        : QObject(parent), delegate_(std::move(delegate)) {}

private:
    std::shared_ptr<UpdateResultDelegate> delegate_;
};

}  // namespace

// The view the controller writes; after the widget is gone the writes are dropped.
class InitialScreenTexts : public InitialView {
public:
    explicit InitialScreenTexts(InitialScreen* screen) : screen_(screen) {}

    void setTexts(std::string_view notConnectKey, std::string_view notConnect1Key, std::string_view notConnect2Key,
                  std::string_view notConnectLensKey, std::string_view notConnectPCKey) override {
        if (InitialScreen* s = screen_.data()) {
            s->showTexts(text(notConnectKey), text(notConnect1Key), text(notConnect2Key), text(notConnectLensKey),
                         text(notConnectPCKey));
        }
    }

private:
    QPointer<InitialScreen> screen_;
};

InitialScreen::InitialScreen(std::shared_ptr<InitialViewController> controller, QWidget* parent)
    : BackgroundView(parent), ui_(std::make_unique<Ui::InitialScreen>()), controller_(std::move(controller)) {
    setObjectName(QStringLiteral("Initial"));
    ui_->setupUi(this);
    QFont headline = ui_->txtNotConnect->font();
    headline.setPointSizeF(headline.pointSizeF() * 1.6);
    headline.setBold(true);
    ui_->txtNotConnect->setFont(headline);

    const qreal ratio = devicePixelRatioF();
    QPixmap lens = QPixmap(QString::fromLatin1(StartupDownloads::lensImageResource))
                       .scaled(QSize(pictureSide, pictureSide) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    lens.setDevicePixelRatio(ratio);  // scaled to the screen's pixels, shown at its own size
    ui_->imgLens->setPixmap(lens);
    ui_->imgComputer->setPixmap(computerPicture(ratio));
    ui_->imgCable->setPixmap(cablePicture(ratio));
    resize(width(), screenHeight);

    controller_->viewDidLoad(std::make_shared<InitialScreenTexts>(this));
}

InitialScreen::~InitialScreen() = default;

void InitialScreen::showTexts(const QString& notConnect, const QString& notConnect1, const QString& notConnect2,
                              const QString& notConnectLens, const QString& notConnectPC) {
    ui_->txtNotConnect->setText(notConnect);
    ui_->txtNotConnect1->setText(notConnect1);
    ui_->txtNotConnect2->setText(notConnect2);
    ui_->txtNotConnectLens->setText(notConnectLens);
    ui_->txtNotConnectPC->setText(notConnectPC);
}

std::unique_ptr<QWidget> makeInitialScreen() {
    return std::make_unique<InitialScreen>(InitialViewController::make(adapterUpdateWindowOpener()));
}

AdapterUpdateWindowOpener adapterUpdateWindowOpener() {
    return [](const std::string& version, const std::string& decodeKey,
              std::shared_ptr<UpdateResultDelegate> resultDelegate) {
        // Over the main window, which outlives the start-up screen.
        auto window = std::make_unique<UpdateWindow>(ViewControllerUpdate::make(), dialogParentWindow());
        window->controller()->setDelegate(resultDelegate);
        window->controller()->setFwTargetAdapterWithVersion(version, decodeKey);
        std::make_unique<ResultDelegateKeeper>(std::move(resultDelegate), window.get()).release();  // the window's child
        // The window deletes itself when it has closed.
        window.release()->show();
    };
}

}  // namespace varnix
