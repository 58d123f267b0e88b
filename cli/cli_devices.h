// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "backends/sim/sim_camera.h"
#include "backends/sim/sim_faults.h"
#include "cli/cli_options.h"
#include "discovery/discovery.h"

// The cameras a command works on, real or simulated: discovery of the cameras the options
// choose, the others left alone.
class CliDevices {
  public:
    // Builds the platform the options ask for and discovers the cameras they choose; false when
    // the simulated fault is unknown (*error says why).
    bool Open(const CliOptions& options, QString* error);

    const std::vector<FoundCamera>& Cameras() const { return cameras_; }
    DevicePlatform& Platform() const { return *platform_; }
    std::vector<std::string> Skipped() const { return platform_->SkippedDevices(); }

    // Breaks the simulated cameras after discovery, so the fault meets the command itself.
    void InjectFaultAfterDiscovery();
    // One line per request of every simulated camera; false when the file cannot be written.
    bool WriteTrace(const QString& path) const;

  private:
    std::unique_ptr<DevicePlatform> platform_;
    std::vector<std::shared_ptr<SimCamera>> simulated_;
    std::vector<FoundCamera> cameras_;
    SimFault fault_ = SimFault::kNone;
    int faultyCamera_ = -1;
};

// The cameras the options name by USB id (--only), USB port (--port) and serial (--serial);
// each kind of option given restricts the choice.
CameraFilter ChosenByOptions(const CliOptions& options);

// The first camera the options name by --port or --serial that is not among the cameras found,
// as "no camera at port 1-1.4"; empty when every one was found.
QString MissingNamedCamera(const CliOptions& options, const std::vector<FoundCamera>& found);

std::vector<std::string> StdStrings(const QStringList& list);
