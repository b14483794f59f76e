#ifdef FERROWISPS_TEST_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif
#include <gtest/gtest.h>

#include <cstdlib>

// Every test process marks itself as a test before anything can touch a data
// folder, so even a test binary started by hand never writes into the user's
// real data folder.
int main(int argc, char** argv)
{
    setenv("FERROWISPS_TEST", "1", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#ifdef FERROWISPS_TEST_WIDGETS
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
