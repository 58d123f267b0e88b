// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>
#include <QStringList>

// Exit statuses, as the help text documents them.
enum ExitCode : int {
    kExitOk = 0,
    kExitFailure = 1,     // a file routine or a version lookup failed
    kExitUsage = 2,       // bad arguments
    kExitNoDevice = 3,    // no device, or no device with that index
    kExitOpen = 4,        // the open sequence failed
    kExitPrepare = 5,     // image preparation failed
    kExitWrite = 6,       // the write pass failed
    kExitVerify = 7,      // the verify pass failed
    kExitSomeFailed = 8,  // flash --all: at least one camera failed (each one's cause is shown)
    kExitLog = 9,         // the flash log cannot be opened; nothing was flashed
    kExitReset = 10,      // the firmware went in but the reset after it failed
    kExitReturn = 11,     // the camera did not come back from its reset, or with another version
    kExitBusy = 12,       // another process holds the camera for its own job
    kExitLogWrite = 13,   // the flash log could not take a record; the run stopped taking cameras
    kExitExpect = 14,     // flash --all --expect N: another number of cameras; nothing was flashed
    kExitHistory = 15,    // the station history (or the line's server asked) cannot be used
    // A recipe: nothing is flashed when it cannot be followed.
    kExitRecipe = 16,     // the recipe is unreadable, not JSON, or has a field wrong or unknown
    kExitPinned = 17,     // a file the recipe names is missing, unsound, or not what it pins
    kExitSignature = 18,  // a signature was required: none, the wrong length, not by that key
    kExitRefused = 19,    // flash: the recipe's policy refuses the camera (it runs a newer one)
    // A run stopped by a signal ends with 128 + its number: 130 for Ctrl+C, 143 for SIGTERM.
};

inline constexpr int kMaxSimulatedCameras = 64;

// What the command line asks for. Each field is filled by one line of the option tables in
// cli_options.cpp, which also give its help text.
struct CliOptions {
    QString command;
    QStringList arguments;  // positional arguments after the command
    bool help = false;
    bool version = false;
    bool simulate = false;
    QString simulateFault;      // a fault for the simulated cameras: KIND or KIND@N
    int simulateCameras = 0;    // how many simulated cameras; 0 for the two demo cameras
    int simulatePlugEvery = 0;  // ms between simulated arrivals; 0: all present at start
    QString tracePath;
    bool json = false;
    bool verbose = false;
    int device = 0;
    QString address;  // empty for 0
    bool verify = false;
    bool reset = false;
    bool all = false;          // flash every camera in the list at once
    QStringList only;          // VID:PID pairs that restrict --all
    QStringList ports;         // USB port paths that choose the cameras
    QStringList serials;       // serials that choose the cameras
    int expect = 0;            // flash --all: the number of cameras there must be; 0 for any
    QString logPath;           // a JSON Lines file that gets one record per camera and job
    int returnTimeout = 15;    // seconds a camera has to come back after its reset
    bool skipPresent = false;  // watch: leave the cameras present at the start alone
    int count = 0;             // watch: stop after this many cameras; 0 for no limit
    // The records.
    QString historyPath;    // the station history; empty for the default file
    bool noHistory = false;
    QString historyServer;  // the line's server, a postgresql:// URI
    QString station;        // the station's name in the records; empty for the host name
    QString operatorName;
    QString workOrder;
    bool skipFlashed = false;  // pass over a camera already flashed with this firmware
    // Recipes.
    QString recipePath;     // flash and watch: each camera's firmware as the recipe pins it
    QString publicKeyPath;  // the key whose signature a recipe must carry
    QString keyPath;        // recipe sign: the private key
    // history: what to list.
    QString since;
    bool failed = false;
    QString sha256;
    int limit = 0;
    bool csv = false;
    bool server = false;
};

// Parses argv[1..]; on failure returns false with the reason in *error.
bool ParseCliOptions(const QStringList& args, CliOptions* options, QString* error);
