// SPDX-License-Identifier: Apache-2.0
#include "session/flash_watch.h"

#include <algorithm>
#include <iterator>
#include <set>

FlashWatch::FlashWatch(CameraRoster& roster, WatchRules rules, FlashFleet::CameraMessage onMessage,
                       Started onStarted)
    : roster_(roster),
      rules_(std::move(rules)),
      onStarted_(std::move(onStarted)),
      fleet_(std::move(onMessage)) {}

// With skipPresent each camera present now gets a claim with no job, so Scan's filter skips it;
// such claims never count toward rules_.count, and each is dropped only once its camera is seen
// gone.
void FlashWatch::Start() {
    if (rules_.skipPresent) {
        for (const CameraIdentity& camera : roster_.Present()) {
            claims_[CameraKey(camera)] = Claim{};
        }
    }
    Scan();
}

// A claim with no job counts as reported, so it can go as soon as its camera leaves; a job's claim
// can go only after TakeFinished has handed the job out.
bool FlashWatch::Reported(const Claim& claim) const {
    return claim.job < 0 || reported_[static_cast<size_t>(claim.job)];
}

void FlashWatch::OnDeviceChange() {
    std::set<std::string> present;
    for (const CameraIdentity& camera : roster_.Present()) {
        present.insert(CameraKey(camera));
    }
    // left is sticky across calls: a camera that vanishes for its reset and then returns stays
    // marked until TakeFinished clears it for a job whose camera came back.
    for (auto it = claims_.begin(); it != claims_.end();) {
        Claim& claim = it->second;
        claim.left = claim.left || present.count(it->first) == 0;
        // Gone once its job was over, or while it ran and not back from a reset since:
        // whatever is at that port now is another camera.
        it = claim.left && Reported(claim) ? claims_.erase(it) : std::next(it);
    }
    Scan();
}

void FlashWatch::Scan() {
    if (!accepting_) {
        return;
    }
    const auto wanted = [this](const CameraIdentity& camera) {
        return claims_.count(CameraKey(camera)) == 0 && CarriesUsbId(camera.label, rules_.only);
    };
    for (FoundCamera& camera : roster_.Scan(wanted)) {
        const int job = static_cast<int>(jobs_.size());
        // Cameras taken, flashed or passed over, are checked against the count: with count 3, two
        // jobs and one passed over stop the loop even if none has finished. accepting_ is read
        // again because a pass-over just before may have closed it.
        if (!accepting_ || (rules_.count > 0 && job + static_cast<int>(passedOver_.size()) >=
                                                    rules_.count)) {
            break;  // the count is of cameras taken, not of cameras that asked
        }
        // The index numbers every camera taken: flash, pass over, flash give 0, 1, 2, while the
        // second flashed camera is job 1.
        camera.identity.index = job + static_cast<int>(passedOver_.size());
        const Decision decision = onStarted_(camera);
        if (decision.kind == Decision::Kind::kStop) {
            accepting_ = false;
            break;
        }
        if (decision.kind == Decision::Kind::kPassOver) {
            claims_[CameraKey(camera.identity)] = Claim{};
            passedOver_.push_back(camera.identity);
            CountFinished();
            continue;
        }
        claims_[CameraKey(camera.identity)] = Claim{job, false};
        jobs_.push_back(camera);
        reported_.push_back(false);
        fleet_.Add({camera.device.get(), camera.node, decision.order,
                    roster_.ReturnCheck(camera.identity)});
    }
}

std::vector<int> FlashWatch::TakeFinished() {
    std::vector<int> finished;
    for (int job = 0; job < fleet_.Count(); ++job) {
        if (reported_[static_cast<size_t>(job)] || !fleet_.Progress(job).finished) {
            continue;
        }
        reported_[static_cast<size_t>(job)] = true;
        finished.push_back(job);
        // operator[] finds the existing claim: OnDeviceChange erases a job's claim only once the
        // job is reported, and that happens just above.
        Claim& claim = claims_[CameraKey(jobs_[static_cast<size_t>(job)].identity)];
        if (fleet_.Result(job).cameBack) {
            claim.left = false;  // its absence was the reset's
        }
        CountFinished();
    }
    return finished;
}

void FlashWatch::CountFinished() {
    ++finished_;
    if (rules_.count > 0 && finished_ >= rules_.count) {
        accepting_ = false;
    }
}

bool FlashWatch::Done() const {
    return !accepting_ && fleet_.Running() == 0 &&
           std::find(reported_.begin(), reported_.end(), false) == reported_.end();
}
