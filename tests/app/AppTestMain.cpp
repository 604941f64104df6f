#include "MorvaneApplication.h"

#include <gtest/gtest.h>

// The window needs an application object for the whole run; the tests use the player's own,
// so that its exception box is under test too.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    MorvaneApplication application(argc, argv);
    application.setApplicationName("Morvane");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
