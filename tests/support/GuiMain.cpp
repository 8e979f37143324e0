/*
 * Runs the GoogleTest tests, in a second process when one is needed.
 */
#include "tests/support/GuiDriver.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    int nExitCode;
    if (gui::RunAgainWithUnmanagedWindows(&nExitCode))
        return nExitCode;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
