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

}  // namespace firstwindow_test
