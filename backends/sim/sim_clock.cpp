// SPDX-License-Identifier: Apache-2.0
#include "backends/sim/sim_clock.h"

// thread_ is the last member, so the mutex, condition variable, queue and flag are all constructed
// before Run starts on the new thread.
SimClock::SimClock() : thread_(&SimClock::Run, this) {}

SimClock::~SimClock() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // The flag is set under the lock so Run, which tests it only while holding the lock,
        // cannot miss the wake-up that follows.
        stopping_ = true;
    }
    changed_.notify_all();
    // Waits for an action that is already running; actions still queued are destroyed with due_
    // and never run.
    thread_.join();
}

void SimClock::After(std::chrono::milliseconds delay, std::function<void()> action) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // A multimap keeps actions due at the same instant in the order they were added.
        due_.emplace(std::chrono::steady_clock::now() + delay, std::move(action));
    }
    // Wakes Run so it recomputes its deadline when the new action is due sooner than the one it
    // waits for.
    changed_.notify_all();
}

void SimClock::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (due_.empty()) {
            changed_.wait(lock);
            continue;
        }
        const auto next = due_.begin()->first;
        if (std::chrono::steady_clock::now() < next) {
            changed_.wait_until(lock, next);
            continue;
        }
        // Taken out and erased while still locked, so the action cannot run twice and begin() is
        // not used after another After changes the map.
        std::function<void()> action = std::move(due_.begin()->second);
        due_.erase(due_.begin());
        lock.unlock();  // an action may set the next one
        action();
        lock.lock();
    }
}
