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

// The first size fits the screen's free area, down to the minimum and no
// further: at scale 2 a 2560 x 1440 screen is 1280 x 720 points, less a panel.
TEST(FirstWindow, ItsFirstSizeFitsTheScreensFreeArea)
{
    const struct {
        QRect available;
        QSize size;
        const char* what;
    } cases[] = {
        {QRect(0, 0, 1920, 1052), QSize(1280, 800), "a large screen: the ideal size"},
        {QRect(0, 0, 1280, 720), QSize(1280, 720), "a 720-point-high screen"},
        {QRect(0, 28, 1280, 692), QSize(1280, 700), "less a panel: the minimum height holds"},
        {QRect(0, 0, 1024, 600), QSize(1200, 700), "smaller than the minimum"},
        {QRect(0, 0, 1250, 760), QSize(1250, 760), "between both"},
        {QRect(), QSize(1280, 800), "no screen known"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainWindow::firstSize(c.available), c.size) << c.what;
}

}  // namespace firstwindow_test
