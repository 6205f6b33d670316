// The main of the GoogleTest programs: the command runs the loop TORMEL_KERNEL names, if any,
// before any test.
#include <gtest/gtest.h>

#include "tests/support/kernels.hpp"

int main(int argc, char** argv) {
    tormel::testing::use_kernel_from_environment();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
