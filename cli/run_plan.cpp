// SPDX-License-Identifier: Apache-2.0
#include "cli/run_plan.h"

#include <QDir>

#include "cli/flash_outcome.h"
#include "cli/run_records.h"
#include "prepare/version_label.h"
#include "session/camera_actions.h"

namespace {

// What every camera of the run shares, whatever its firmware.
FlashOrder BaseOrder(const CliOptions& options) {
    FlashOrder order;
    // The inputs start with no firmware, and the address is 0 when --address is not given; each
    // entry or the run's firmware fills the firmware in later.
    order.inputs = {QDir::currentPath() + QStringLiteral("/CfgFile"), nullptr,
                    options.address.isEmpty() ? QStringLiteral("0") : options.address, true};
    order.verify = options.verify;
    order.reset = options.reset;
    order.returnTimeout = std::chrono::seconds(options.returnTimeout);
    return order;
}

// The entry's order: its file and options, the command line adding to them, never taking away.
FlashOrder EntryOrder(const Recipe& recipe, const RecipeEntry& entry, FlashOrder order) {
    order.firmwarePath = entry.firmware->path;
    order.inputs.firmware = entry.firmware;
    // The entry's address replaces the command line's address.
    order.inputs.addressText = entry.address;
    // Verify and reset are ORed: the command line can turn them on for an entry, but cannot turn
    // off what the entry sets.
    order.verify = order.verify || entry.verify;
    order.reset = order.reset || entry.reset;
    order.returnVersion = entry.version;
    // The entry index in the mark is what Decide later uses to find this entry again.
    order.recipe = RecipeMark{recipe.name, recipe.sha256, entry.index};
    return order;
}

}  // namespace

int RecipeStatus(const RecipeError& error) {
    PrintLine(stderr, QStringLiteral("dovrane-cli: ") + error.what);
    // Each recipe error kind maps to its own exit status; any other kind falls back to
    // kExitRecipe.
    switch (error.kind) {
        case RecipeError::Kind::kUnsound:
            return kExitRecipe;
        case RecipeError::Kind::kFirmware:
            return kExitPinned;
        case RecipeError::Kind::kSignature:
            return kExitSignature;
    }
    return kExitRecipe;
}

std::unique_ptr<RunPlan> RunPlan::Make(const CliOptions& options, int* status) {
    std::unique_ptr<RunPlan> plan(new RunPlan);
    FlashOrder order = BaseOrder(options);
    // Without --recipe, the first positional argument is the firmware, and one shared order serves
    // every camera.
    if (options.recipePath.isEmpty()) {
        FirmwareRefusal refusal;
        order.firmwarePath = options.arguments[0];
        order.inputs.firmware = LoadFirmware(order.firmwarePath, &refusal);
        if (!order.inputs.firmware) {
            PrintLine(stderr, refusal.warning.trimmed());
            PrintLine(stderr, QStringLiteral("prepare failed: ") + refusal.cause);
            *status = kExitPrepare;
            return nullptr;
        }
        plan->order_ = std::make_shared<const FlashOrder>(std::move(order));
        return plan;
    }
    RecipeError error;
    // The public key path goes to the load, so a signature check happens there when one is named.
    plan->recipe_ = LoadRecipe(options.recipePath, options.publicKeyPath, &error);
    if (!plan->recipe_) {
        *status = RecipeStatus(error);
        return nullptr;
    }
    const Recipe& recipe = *plan->recipe_;
    // orders_ follows the recipe's entries in order, because OrderFor indexes it with
    // entry->index.
    for (const RecipeEntry& entry : recipe.entries) {
        plan->orders_.push_back(
            std::make_shared<const FlashOrder>(EntryOrder(recipe, entry, order)));
    }
    // The last order keeps the base order's null firmware and entry -1: Decide passes over cameras
    // that get it.
    order.recipe = RecipeMark{recipe.name, recipe.sha256, -1};
    plan->orders_.push_back(std::make_shared<const FlashOrder>(std::move(order)));
    return plan;
}

void RunPlan::CheckRecords(StationHistory* history, const std::optional<ServerAddress>& server) {
    // The history may be null here, when the run keeps no station history.
    flashedCheck_.emplace(history, server, SayError);
}

std::shared_ptr<const FlashOrder> RunPlan::OrderFor(const CameraIdentity& camera) const {
    if (!recipe_) {
        return order_;
    }
    const RecipeEntry* entry = recipe_->EntryFor(UsbIdOfLabel(camera.label));
    // A camera whose kind matches no entry gets the last, no-entry order.
    return entry != nullptr ? orders_[static_cast<size_t>(entry->index)] : orders_.back();
}

CameraPlan RunPlan::Decide(const FoundCamera& camera) {
    CameraPlan plan;
    plan.order = OrderFor(camera.identity);
    // Only the no-entry order lacks firmware, because without a recipe Make refuses to build a
    // plan whose firmware did not load.
    if (!plan.order->inputs.firmware) {
        plan.passedOver = PassedOver::kSkipped;
        plan.why = NoEntryText(*recipe_, UsbIdOfLabel(camera.identity.label));
        return plan;
    }
    // --skip-flashed is checked before the version policy, so an already flashed camera is skipped
    // without reading its version.
    if (flashedCheck_) {
        if (const std::optional<QString> flashed =
                flashedCheck_->AlreadyFlashed(camera, *plan.order)) {
            plan.passedOver = PassedOver::kSkipped;
            plan.why = *flashed;
            return plan;
        }
    }
    const RecipeEntry* entry =
        recipe_ ? &recipe_->entries[static_cast<size_t>(plan.order->recipe->entry)] : nullptr;
    if (entry == nullptr || !entry->version) {
        return plan;  // no version to hold the camera's to
    }
    // Reading the displayed version is device traffic, done only for an entry that pins a version.
    const std::optional<uint16_t> shown =
        ReadDisplayedVersion(camera.device.get(), camera.node).word;
    const VersionVerdict verdict = JudgeVersion(*recipe_, *entry, shown);
    // When the verdict is to flash, why keeps the version the camera was read to run; a skip or
    // refusal replaces it with the verdict's reason.
    plan.why = shown ? QStringLiteral("the camera runs %1").arg(FormatVersionLabel(*shown))
                     : QStringLiteral("the camera's version cannot be read");
    if (verdict.kind != VersionVerdict::Kind::kFlash) {
        plan.passedOver = verdict.kind == VersionVerdict::Kind::kSkip ? PassedOver::kSkipped
                                                                      : PassedOver::kRefused;
        plan.why = verdict.why;
    }
    return plan;
}
