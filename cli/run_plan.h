// SPDX-License-Identifier: Apache-2.0
#pragma once

// What a flashing run does with each camera it finds: flash it with the firmware the command
// line names, or with its kind's entry of a recipe; or pass it over (--skip-flashed, a kind the
// recipe names not, the recipe's version policy). Everything the run reads is read and checked
// before the first camera is looked for.

#include <memory>
#include <optional>

#include "cli/cli_options.h"
#include "history/flashed_check.h"
#include "recipe/recipe.h"
#include "session/flash_order.h"
#include "session/flash_result.h"

// What becomes of one camera.
struct CameraPlan {
    std::shared_ptr<const FlashOrder> order;  // what its records name, and flash it with
    PassedOver passedOver = PassedOver::kNo;
    QString why;  // of a pass-over; of a flash, the version the camera shows when it was read
};

class RunPlan {
  public:
    // Reads the firmware the options name, or their recipe and every file it pins (and, with
    // --require-signature, its signature). Null after saying why on stderr, *status set.
    static std::unique_ptr<RunPlan> Make(const CliOptions& options, int* status);

    // --skip-flashed: the records that tell which cameras already run their firmware.
    void CheckRecords(StationHistory* history, const std::optional<ServerAddress>& server);

    // The order of the camera's kind, with no device traffic: the run's firmware, or the
    // recipe's entry (one without firmware for a kind the recipe names not).
    std::shared_ptr<const FlashOrder> OrderFor(const CameraIdentity& camera) const;
    // Whether the camera is flashed with its order; the version policy and --skip-flashed read
    // the version it shows.
    CameraPlan Decide(const FoundCamera& camera);

    const Recipe* TheRecipe() const { return recipe_ ? &*recipe_ : nullptr; }

  private:
    RunPlan() = default;

    std::optional<Recipe> recipe_;
    std::shared_ptr<const FlashOrder> order_;                // the run's, without a recipe
    std::vector<std::shared_ptr<const FlashOrder>> orders_;  // each entry's, then no entry's
    std::optional<FlashedCheck> flashedCheck_;
};

// The cause of a recipe that cannot be followed on stderr; its exit status.
int RecipeStatus(const RecipeError& error);
