// The first main window, built and painted, in a process of its own: nothing
// it shows needs an image-format plugin, and loading them all (with libtiff,
// libwebp and lcms2 behind them) held the start for milliseconds.
#include "app/ferrowispsapp.h"
#include "app/mainwindow.h"
#include "support/mappedplugins.h"

#include <QFile>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdlib>

namespace firstwindow_test {

TEST(FirstWindow, BuildingAndPaintingItLoadsNoImageFormatPlugin)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FerrowispsApp app{FerrowispsApp::Options{.testRun = true}};
            app.start();
            MainWindow* window = app.newMainWindow();
            window->resize(1280, 800);
            window->show();
            (void)window->grab();
            std::_Exit(mappedImageFormatPlugins() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The first size fits the screen's free area, the minimum yielding to a
// smaller one: at scale 2 a 2560 x 1440 screen is 1280 x 720 points, less a
// panel.
TEST(FirstWindow, ItsFirstSizeFitsTheScreensFreeArea)
{
    const struct {
        QRect available;
        QSize size;
        const char* what;
    } cases[] = {
        {QRect(0, 0, 1920, 1052), QSize(1280, 800), "a large screen: the ideal size"},
        {QRect(0, 0, 1280, 720), QSize(1280, 720), "a 720-point-high screen"},
        {QRect(0, 28, 1280, 692), QSize(1280, 692), "less a panel"},
        {QRect(0, 0, 1024, 600), QSize(1024, 600), "smaller than the minimum"},
        {QRect(0, 0, 1250, 760), QSize(1250, 760), "between both"},
        {QRect(), QSize(1280, 800), "no screen known"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainWindow::firstSize(c.available), c.size) << c.what;
}

// Once the window manager tells the frame (at the first show or later), the
// frame, title bar and all, fits the screen's free area: the window keeps
// its place where it fits and moves in as far as it must.
TEST(FirstWindow, ItsFrameFitsTheScreenOnceKnown)
{
    const QMargins titleBar(1, 20, 1, 1);
    const struct {
        QRect available;
        QRect placed;
        QRect fitted;
        const char* what;
    } cases[] = {
        {QRect(0, 0, 1280, 700), QRect(0, 0, 1282, 721), QRect(0, 0, 1280, 700),
         "1280 x 700: screen-high less the title bar"},
        {QRect(0, 0, 1280, 720), QRect(0, 0, 1282, 741), QRect(0, 0, 1280, 720), "scale 2 on 2560 x 1440"},
        {QRect(0, 0, 1280, 720), QRect(30, 20, 1282, 741), QRect(0, 0, 1280, 720), "placed off the top left"},
        {QRect(0, 0, 1920, 1080), QRect(300, 120, 1282, 821), QRect(300, 120, 1282, 821),
         "a large screen: kept where placed"},
        {QRect(0, 0, 1920, 1080), QRect(700, 400, 1282, 821), QRect(638, 259, 1282, 821),
         "a large screen, placed over the edge: moved in"},
        {QRect(1920, 28, 1280, 692), QRect(1920, 28, 1282, 721), QRect(1920, 28, 1280, 692),
         "a second screen with a panel"},
    };
    for (const auto& c : cases) {
        const QRect fitted = MainWindow::fittedFrame(c.available, titleBar, c.placed);
        EXPECT_EQ(fitted, c.fitted) << c.what;
        EXPECT_TRUE(c.available.contains(fitted)) << c.what;
    }
}

}  // namespace firstwindow_test
