// SPDX-License-Identifier: Apache-2.0
#include <cstdio>

#include "cli/commands.h"
#include "cli/flash_outcome.h"
#include "prepare/version_label.h"
#include "recipe/recipe_signature.h"

namespace {

QString EntryLine(const RecipeEntry& entry) {
    // A missing version is shown as -, and the verify and reset words appear only when the entry
    // sets them.
    QStringList words{QStringLiteral("entry %1").arg(entry.index),
                      QString::fromStdString(entry.vidPid),
                      entry.file,
                      QStringLiteral("%1 bytes").arg(entry.firmware->size),
                      entry.version ? FormatVersionLabel(*entry.version) : QStringLiteral("-"),
                      QStringLiteral("address %1").arg(entry.address)};
    if (entry.verify) {
        words << QStringLiteral("verify");
    }
    if (entry.reset) {
        words << QStringLiteral("reset");
    }
    return words.join(QStringLiteral("  "));
}

// The switch breaks on kNo and falls through to return flash, so only a pass-over changes the
// word.
QString Verb(PassedOver passedOver) {
    switch (passedOver) {
        case PassedOver::kSkipped:
            return QStringLiteral("skip");
        case PassedOver::kRefused:
            return QStringLiteral("refuse");
        case PassedOver::kNo:
            break;
    }
    return QStringLiteral("flash");
}

// What a run would do with the camera, in the plan's words.
QString PlanLine(const Recipe& recipe, const FoundCamera& camera, const CameraPlan& plan) {
    // A negative entry marks the recipe's no-entry order; any other entry indexes the recipe's
    // entries.
    const int entry = plan.order->recipe->entry;
    const QString firmware = entry < 0 ? QStringLiteral("no entry")
                                       : QStringLiteral("entry %1 %2")
                                             .arg(entry)
                                             .arg(recipe.entries[static_cast<size_t>(entry)].file);
    QString line =
        QStringLiteral("%1  %2  %3  %4")
            .arg(camera.identity.index)
            .arg(QString::fromStdString(camera.identity.label), firmware, Verb(plan.passedOver));
    // The reason is added after a colon only when the plan gives one. For a flash, that is the
    // version the camera was read to run.
    return plan.why.isEmpty() ? line : line + QStringLiteral(": ") + plan.why;
}

}  // namespace

int RunRecipeCheck(const CliOptions& options, CliDevices& devices, RunPlan& plan) {
    const Recipe& recipe = *plan.TheRecipe();
    // Make has already refused a recipe that cannot be followed, so sound is printed without
    // another check. signed is added only when a public key path was given, since that key went to
    // the recipe's load.
    PrintLine(stdout,
              QStringLiteral("recipe %1 (SHA-256 %2): sound%3")
                  .arg(recipe.name, recipe.sha256,
                       options.publicKeyPath.isEmpty() ? QString() : QStringLiteral(", signed")));
    for (const RecipeEntry& entry : recipe.entries) {
        PrintLine(stdout, EntryLine(entry));
    }
    if (devices.Cameras().empty()) {
        // Finding no camera is noted on stderr, yet the check still ends with kExitOk.
        PrintLine(stderr, QStringLiteral("no camera present"));
    }
    for (const FoundCamera& camera : devices.Cameras()) {
        // Decide may read each camera's displayed version, so this check talks to the devices.
        PrintLine(stdout, PlanLine(recipe, camera, plan.Decide(camera)));
    }
    return kExitOk;
}

int RunRecipeSign(const CliOptions& options) {
    RecipeError error;
    // The empty key path means the recipe is loaded without a signature check.
    const std::optional<Recipe> recipe = LoadRecipe(options.recipePath, QString(), &error);
    if (!recipe) {
        return RecipeStatus(error);  // only a recipe that can be followed is signed
    }
    // The signature goes next to the recipe, at its path with .sig added.
    const QString sigPath = options.recipePath + QStringLiteral(".sig");
    QString why;
    if (!SignRecipe(recipe->bytes, sigPath, options.keyPath, &why)) {
        PrintLine(stderr, QStringLiteral("dovrane-cli: ") + why);
        return kExitSignature;
    }
    PrintLine(stdout, QStringLiteral("signed %1 (SHA-256 %2) into %3")
                          .arg(options.recipePath, recipe->sha256, sigPath));
    return kExitOk;
}
