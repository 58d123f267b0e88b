// SPDX-License-Identifier: Apache-2.0
// Cameras chosen by what does not shift: the USB port and the serial, and a run of --all that
// refuses to start with another number of cameras than the line expects.

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"

// With the first camera missing, --device 0 is the next one; --port and --serial still name the
// camera meant, and one named but missing fails the run before anything is sent.
TEST_F(CliTest, PortAndSerialNameTheCameraWhateverIsMissing) {
    struct Case {
        QStringList choice;
        int exitCode;
        int flashed;  // the simulated camera that received the firmware, -1 for none
        const char* message;
    };
    const Case cases[] = {
        {{"--port", "sim-3"}, 0, 2, ""},
        {{"--serial", "SIM0003"}, 0, 2, ""},
        {{"--port", "sim-3", "--serial", "SIM0003"}, 0, 2, ""},
        {{"--port", "sim-1"}, 3, -1, "no camera at port sim-1"},
        {{"--serial", "SIM0001"}, 3, -1, "no camera with serial SIM0001"},
        {{"--port", "sim-2", "--serial", "SIM0003"}, 3, -1, "no camera at port sim-2"},
        {{"--port", "sim-2", "--port", "sim-3"}, 2, -1, "without --all"},
        {{"--port", "sim-3", "--device", "1"}, 2, -1, "exclude each other"},
    };
    for (const Case& c : cases) {
        const Result r = Run(QStringList{"--simulate-cameras", "3", "--simulate-fault", "gone@0",
                                         "--trace", "trace.txt", "flash", "firmware.bin"} +
                             c.choice);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.choice.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message))
            << c.choice.join(' ').toStdString() << ": " << r.err.toStdString();
        // The trace numbers the cameras attached: the third camera is the second one there.
        for (const int camera : {0, 1}) {
            const bool flashed = (camera == 1 && c.flashed == 2);
            EXPECT_EQ(CameraTrace(camera).filter(" sel=6 ").size() > 0, flashed)
                << c.choice.join(' ').toStdString() << " camera " << camera;
        }
    }
}

// --all keeps to the ports and serials named, and flashes nothing when the line expects another
// number of cameras than it finds.
TEST_F(CliTest, AllKeepsToTheNamedCamerasAndTheExpectedCount) {
    const Result named = Run({"--simulate-cameras", "4", "--trace", "trace.txt", "flash",
                              "firmware.bin", "--all", "--port", "sim-1", "--port", "sim-4"});
    EXPECT_EQ(named.exitCode, 0) << named.err.toStdString();
    EXPECT_TRUE(named.out.endsWith("2 of 2 cameras flashed\n")) << named.out.toStdString();
    for (const int camera : {0, 1, 2, 3}) {
        EXPECT_EQ(CameraTrace(camera).filter(" sel=6 ").isEmpty(), camera == 1 || camera == 2)
            << camera;
    }

    const Result short_ = Run({"--simulate-cameras", "4", "--simulate-fault", "gone@2", "--trace",
                               "trace.txt", "flash", "firmware.bin", "--all", "--expect", "4"});
    EXPECT_EQ(short_.exitCode, 14);
    EXPECT_TRUE(short_.err.contains("3 cameras found, 4 expected: nothing was flashed"))
        << short_.err.toStdString();
    for (const int camera : {0, 1, 2}) {
        EXPECT_TRUE(CameraTrace(camera).filter(" sel=6 ").isEmpty()) << camera;
    }
    EXPECT_EQ(Run({"--simulate-cameras", "4", "flash", "firmware.bin", "--all", "--expect", "4"})
                  .exitCode,
              0);
    EXPECT_EQ(Run({"--simulate", "flash", "firmware.bin", "--expect", "2"}).exitCode, 2);
}

// Sixteen cameras on one hub, all flashed at once: no table of ten stands in the way.
TEST_F(CliTest, AllFlashesSixteenCameras) {
    const Result r = Run({"--simulate-cameras", "16", "--trace", "trace.txt", "flash",
                          "firmware.bin", "--all", "--expect", "16", "--verify"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith("16 of 16 cameras flashed\n")) << r.out.toStdString();
    for (int camera = 0; camera < 16; ++camera) {
        EXPECT_EQ(WrittenFirmware(CameraTrace(camera)), Read("firmware.bin")) << camera;
    }
}
