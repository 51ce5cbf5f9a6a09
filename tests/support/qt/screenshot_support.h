#pragma once

// The screenshot tests: an outer test starts this same program again under
// xvfb-run with only the inner test, which draws the widgets on a real X server
// and saves each as "<name>.png" in the folder an environment variable names,
// with a line "<name> <width> <height>" in manifest.txt. Every shot name ends
// in "-en" or "-ja" (scripts/screenshots.sh sorts them by language).

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <map>
#include <optional>
#include <unistd.h>

#include "shell_test_support.h"

namespace varnix::testsupport {

// The suffix of a shot's name for the language.
inline QString languageSuffix(QLocale::Language language) {
    return language == QLocale::Japanese ? QStringLiteral("ja") : QStringLiteral("en");
}

// Texts that do not fit the space they were given (a cut-off label or button)
// and controls that reach outside `page`.
inline QStringList clippedTexts(const QWidget& page) {
    QStringList clipped;
    for (QLabel* label : page.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        const bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                            : label->sizeHint().width() <= label->width() &&
                                                  label->fontMetrics().size(0, label->text()).height() <=
                                                      label->height();
        if (!fits) clipped << label->objectName() + QLatin1Char(':') + label->text().left(30);
    }
    for (QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->sizeHint().width() > button->width()) {
            clipped << button->objectName() + QLatin1Char(':') + button->text();
        }
    }
    for (QWidget* child : page.findChildren<QWidget*>()) {
        if (child->isVisible() && !child->isWindow() &&
            !page.rect().contains(QRect(child->mapTo(&page, QPoint(0, 0)), child->size()))) {
            clipped << child->objectName() + QStringLiteral(" (outside)");
        }
    }
    return clipped;
}

// The inner run's side: saves shots into the folder and lists them.
class ShotFolder {
public:
    // None outside the inner run (the variable is unset).
    static std::optional<QString> innerFolder(const char* variable) {
        const QString folder = qEnvironmentVariable(variable);
        if (folder.isEmpty()) return std::nullopt;
        // Tells the outer run that an X server came up.
        QFile started(folder + QStringLiteral("/started"));
        if (started.open(QIODevice::WriteOnly)) started.close();
        return folder;
    }

    explicit ShotFolder(QString folder) : folder_(std::move(folder)), manifest_(folder_ + QStringLiteral("/manifest.txt")) {
        manifest_.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Append);
    }

    // Waits for the window to be shown, then saves it.
    bool save(QWidget& widget, const QString& name) {
        pumpUntil([&] { return widget.windowHandle() != nullptr && widget.windowHandle()->isExposed(); },
                  std::chrono::milliseconds(3000));
        pumpFor(std::chrono::milliseconds(50));
        const QPixmap pixmap = widget.grab();
        if (!manifest_.isOpen() || !pixmap.save(folder_ + QLatin1Char('/') + name + QStringLiteral(".png"))) {
            return false;
        }
        QTextStream(&manifest_) << name << ' ' << pixmap.width() << ' ' << pixmap.height() << '\n';
        manifest_.flush();
        return true;
    }

    // Saves what the screen shows in `area` (several windows together, as the
    // user sees them) once each of `windows` is shown.
    bool saveArea(const QRect& area, const QList<QWidget*>& windows, const QString& name) {
        for (QWidget* window : windows) {
            pumpUntil([&] { return window->windowHandle() != nullptr && window->windowHandle()->isExposed(); },
                      std::chrono::milliseconds(3000));
        }
        pumpFor(std::chrono::milliseconds(150));
        QScreen* screen = windows.isEmpty() ? nullptr : windows.front()->screen();
        if (screen == nullptr) {
            return false;
        }
        const QRect shown = area.intersected(screen->geometry());
        const QPixmap pixmap = screen->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height());
        if (!manifest_.isOpen() || pixmap.isNull() ||
            !pixmap.save(folder_ + QLatin1Char('/') + name + QStringLiteral(".png"))) {
            return false;
        }
        QTextStream(&manifest_) << name << ' ' << pixmap.width() << ' ' << pixmap.height() << '\n';
        manifest_.flush();
        return true;
    }

    const QString& path() const { return folder_; }

private:
    QString folder_;
    QFile manifest_;
};

// The outer run's side.
struct InnerRun {
    std::optional<std::string> skipReason;  // set: the test skips (no Xvfb, no X server)
    bool finished = false;
    int exitCode = -1;
    QString output;
};

// Empties `folder` (below the test's working folder, one for each screenshot
// test so that tests run side by side do not mix their shots), then runs the
// inner test on a fresh X server. A server that did not come up (two runs taking
// one display number at once) is tried again on other numbers.
inline InnerRun runUnderXvfb(const char* variable, const QString& folderName, const QString& innerTest,
                             const char* sourceFile) {
    InnerRun run;
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        run.skipReason = "xvfb-run or Xvfb is not installed";
        return run;
    }
    QDir folder(QDir::currentPath() + QLatin1Char('/') + folderName);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromUtf8(variable), folder.absolutePath());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // On a real X server libdbus and fontconfig keep allocations to the end; in a
    // leak-checking build the suite's suppressions apply to the inner run too.
    const QString suppressions =
        QFileInfo(QString::fromUtf8(sourceFile)).dir().filePath(QStringLiteral("../lsan.supp"));
    if (!env.contains(QStringLiteral("LSAN_OPTIONS")) && QFileInfo::exists(suppressions)) {
        env.insert(QStringLiteral("LSAN_OPTIONS"),
                   QStringLiteral("suppressions=") + QFileInfo(suppressions).canonicalFilePath());
    }
    constexpr int attempts = 4;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        folder.removeRecursively();
        if (!folder.mkpath(QStringLiteral("."))) {
            run.skipReason = "cannot make the screenshot folder";
            return run;
        }
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Each run starts its search for a free display elsewhere.
        const int firstDisplay = 100 + static_cast<int>((getpid() * 7 + attempt * 131) % 800);
        child.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-n"), QString::number(firstDisplay),
                              QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24 -nolisten tcp"),
                              QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                              QStringLiteral("--gtest_filter=") + innerTest});
        if (!child.waitForStarted(10000)) {
            run.skipReason = "xvfb-run did not start";
            return run;
        }
        run.finished = child.waitForFinished(90000);
        if (!run.finished) {
            child.kill();
            child.waitForFinished(5000);
        }
        run.output = QString::fromLocal8Bit(child.readAll());
        run.exitCode = child.exitCode();
        if (QFile::exists(folder.filePath(QStringLiteral("started")))) {
            run.skipReason.reset();
            return run;
        }
        run.skipReason = "no X server came up: " + run.output.toStdString();
    }
    return run;
}

struct Shot {
    int width = 0;
    int height = 0;
};

// The shots of the manifest in `folder`, by name.
inline std::map<QString, Shot> readManifest(const QString& folder) {
    std::map<QString, Shot> shots;
    QFile file(folder + QStringLiteral("/manifest.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return shots;
    }
    while (!file.atEnd()) {
        const QStringList parts = QString::fromUtf8(file.readLine()).simplified().split(QLatin1Char(' '));
        if (parts.size() == 3) {
            shots[parts[0]] = Shot{parts[1].toInt(), parts[2].toInt()};
        }
    }
    return shots;
}

// Each listed shot is a picture of the listed size with something drawn on it,
// named for its language.
inline void expectShotsDrawn(const QString& folder, const std::map<QString, Shot>& shots) {
    for (const auto& [name, shot] : shots) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(name.endsWith(QStringLiteral("-en")) || name.endsWith(QStringLiteral("-ja")));
        const QImage image(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(shot.width, shot.height));
        const QRgb corner = image.pixel(0, 0);
        bool varied = false;
        for (int y = 0; y < image.height() && !varied; y += 3) {
            for (int x = 0; x < image.width() && !varied; x += 3) {
                varied = image.pixel(x, y) != corner;
            }
        }
        EXPECT_TRUE(varied);
    }
}

}  // namespace varnix::testsupport

// The outer test: runs the inner one under Xvfb, skips without an X server.
#define VARNIX_RUN_SCREENSHOTS_UNDER_XVFB(variable, folderName, innerTest, run)                      \
    if (qEnvironmentVariableIsSet(variable)) {                                                       \
        GTEST_SKIP() << "inner run";                                                                 \
    }                                                                                                \
    const ::varnix::testsupport::InnerRun run =                                                      \
        ::varnix::testsupport::runUnderXvfb(variable, QStringLiteral(folderName), QStringLiteral(innerTest), __FILE__); \
    if (run.skipReason) {                                                                            \
        GTEST_SKIP() << *run.skipReason;                                                             \
    }                                                                                                \
    ASSERT_TRUE(run.finished) << run.output.toStdString();                                           \
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString()
