// SPDX-License-Identifier: Apache-2.0
#include "app/run_window.h"

// Starts the window on the native device platform rather than the simulated one.
int main(int argc, char** argv) {
    return RunWindow(argc, argv, PlatformKind::kNative);
}
