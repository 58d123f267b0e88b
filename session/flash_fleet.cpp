// SPDX-License-Identifier: Apache-2.0
#include "session/flash_fleet.h"

FlashFleet::FlashFleet(CameraMessage onMessage) : onMessage_(std::move(onMessage)) {}

FlashFleet::FlashFleet(const std::vector<FleetCamera>& cameras, CameraMessage onMessage)
    : FlashFleet(std::move(onMessage)) {
    for (const FleetCamera& camera : cameras) {
        Add(camera);
    }
}

// Each std::thread must be joined before it is destroyed, so destruction blocks until every
// session ends. Calling Abort first shortens that wait.
FlashFleet::~FlashFleet() {
    for (const std::unique_ptr<Job>& job : jobs_) {
        job->thread.join();
    }
}

int FlashFleet::Add(const FleetCamera& camera) {
    // The index is taken before the push, so the first job gets 0 and each index is its job's
    // position in jobs_.
    const int index = Count();
    jobs_.push_back(std::make_unique<Job>());
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // running_ is raised before the thread exists, so WaitAll cannot see 0 while a just-added
        // job has not begun.
        ++running_;
    }
    // The thread gets a raw Job pointer. The unique_ptr keeps that Job at a fixed address while
    // jobs_ grows.
    jobs_.back()->thread = std::thread(&FlashFleet::Run, this, jobs_.back().get(), camera, index);
    return index;
}

void FlashFleet::Run(Job* job, const FleetCamera& camera, int index) {
    SessionHooks hooks{camera.awaitReturn, &abort_};
    job->result = RunFlashSession(
        camera.device, camera.node, *camera.order,
        [this, index](const QString& text) { onMessage_(index, text); },
        [job](JobProgress::Event, const JobProgress& progress) {
            job->total.store(progress.total);
            job->done.store(progress.Done());
            job->pass.store(progress.pass);
        },
        hooks);
    // finished is stored before running_ drops and waiters wake, so a caller woken by WaitAll
    // finds every job's flag set.
    job->finished.store(true);
    const std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    finished_.notify_all();
}

int FlashFleet::Running() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

bool FlashFleet::WaitAll(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    return finished_.wait_for(lock, timeout, [this] { return running_ == 0; });
}

FleetProgress FlashFleet::Progress(int index) const {
    const Job& job = *jobs_[static_cast<size_t>(index)];
    FleetProgress progress;
    progress.finished = job.finished.load();  // first: a finished job's figures are final
    progress.pass = job.pass.load();
    progress.total = job.total.load();
    progress.done = job.done.load();
    return progress;
}
