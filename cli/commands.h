// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "cli/cli_devices.h"
#include "cli/cli_options.h"
#include "cli/run_plan.h"
#include "cli/run_records.h"

// The status of a command that found no camera to work on: no device, or one another process
// holds (then the reason is printed).
int NoDeviceStatus(const CliDevices& devices);

// Each command returns its exit status; messages go to stderr, results to stdout.
int RunList(const CliOptions& options, CliDevices& devices);
// Every camera's job follows the plan and is recorded where the records say.
int RunFlash(const CliOptions& options, CliDevices& devices, RunPlan& plan, RunRecords& records);
// flash --all: every camera chosen at once.
int RunFlashAll(const CliOptions& options, CliDevices& devices, RunPlan& plan,
                RunRecords& records);
// watch: each camera as it arrives, until stopped or --count is reached.
int RunWatch(const CliOptions& options, CliDevices& devices, RunPlan& plan, RunRecords& records);
// recipe check: the recipe and what a run would do with each camera present.
int RunRecipeCheck(const CliOptions& options, CliDevices& devices, RunPlan& plan);
// recipe sign: the recipe's signature beside it; no device.
int RunRecipeSign(const CliOptions& options);
// history: the station's jobs (or the server's), or sending the server what it lacks.
int RunHistory(const CliOptions& options);
int RunReset(const CliOptions& options, CliDevices& devices);

// The file commands need no device.
int RunVersion(const CliOptions& options);
int RunHexToBin(const CliOptions& options);
int RunPack(const CliOptions& options);
