// Test entry: one QApplication for the whole program, as the station has, and a thumbnail cache
// of the program's own (a main window makes the overview's thumbnails ahead): the tester's own
// cache is never written. A test may point XDG_CACHE_HOME elsewhere for itself.
#include "app/program_start.h"

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace selvana::app;

int main(int argc, char **argv)
{
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    QApplication app(argc, argv);
    initialiseHost();
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests re-run the test program, so a forked child never inherits Qt's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
