// SPDX-License-Identifier: Apache-2.0
#include "device/skipped_summary.h"

#include <utility>

std::string SummariseSkipped(const std::vector<std::string>& skipped) {
    if (skipped.empty()) {
        return {};
    }
    std::vector<std::pair<std::string, int>> reasons;  // in the order they first came
    for (const std::string& entry : skipped) {
        // Only the first ": " splits: "/dev/video0: cannot open: Permission denied" gives the
        // reason "cannot open: Permission denied". An entry without ": " counts whole as its
        // reason.
        const size_t colon = entry.find(": ");
        const std::string reason = colon == std::string::npos ? entry : entry.substr(colon + 2);
        bool counted = false;
        // Reasons are unique in the list, so at most one of them matches, even though the loop
        // does not break.
        for (auto& [known, count] : reasons) {
            if (known == reason) {
                ++count;
                counted = true;
            }
        }
        if (!counted) {
            reasons.emplace_back(reason, 1);
        }
    }
    // The leading count is the number of entries, not the number of distinct reasons.
    std::string line = std::to_string(skipped.size()) +
                       (skipped.size() == 1 ? " video node" : " video nodes") + " passed over: ";
    for (size_t i = 0; i < reasons.size(); ++i) {
        line += (i == 0 ? "" : ", ") + std::to_string(reasons[i].second) + ' ' + reasons[i].first;
    }
    return line;
}

bool AnyHeldForAJob(const std::vector<std::string>& skipped) {
    for (const std::string& entry : skipped) {
        // The reason text may appear anywhere after a ": ", not only right after the device part.
        if (entry.find(std::string(": ") + kHeldForAJob) != std::string::npos) {
            return true;
        }
    }
    return false;
}
