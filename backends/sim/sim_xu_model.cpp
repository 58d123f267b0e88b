// SPDX-License-Identifier: Apache-2.0
#include "backends/sim/sim_xu_model.h"

#include <thread>

#include "backends/sim/sim_xu_protocol.h"

namespace {

// A request's turnaround: the device answers `latency` after the request arrived, its own work
// included, as a real device's control transfer takes its time whatever the firmware does.
class Turnaround {
  public:
    // A latency of zero or less leaves the deadline at the clock's epoch, which the destructor
    // treats as "no wait".
    Turnaround(std::chrono::nanoseconds latency, SimWait wait)
        : until_(latency.count() > 0 ? std::chrono::steady_clock::now() + latency
                                     : std::chrono::steady_clock::time_point{}),
          wait_(wait) {}
    // The wait happens in the destructor, so it covers the whole request. Each request declares
    // this object after its lock_guard, so it is destroyed first and the wait runs while the mutex
    // is still held. Concurrent requests therefore queue behind each other's turnaround, as they
    // would on one device.
    ~Turnaround() {
        if (until_.time_since_epoch().count() == 0) {
            return;
        }
        // Sleeping may wake early or late; the spin loop below then covers any time still left, so
        // the request never returns before the deadline.
        if (wait_ == SimWait::kSleep) {
            std::this_thread::sleep_until(until_);
        }
        while (std::chrono::steady_clock::now() < until_) {
        }
    }
    Turnaround(const Turnaround&) = delete;
    Turnaround& operator=(const Turnaround&) = delete;

  private:
    const std::chrono::steady_clock::time_point until_;
    const SimWait wait_;
};

}  // namespace

SimXuModel::SimXuModel(const SimXuConfig& config) : firmware_(config) {}

Status SimXuModel::Set(uint32_t node, uint32_t selector, const uint8_t* data, uint32_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Turnaround turnaround(latency_, wait_);
    // The entry is built before anything can fail, so a refused request is still logged, with its
    // written bytes and the status it got.
    SimTraffic entry{
        SimDirection::kSet, node, selector, length, {}, kSOk, 0, std::chrono::steady_clock::now()};
    if (data != nullptr) {
        entry.bytes.assign(data, data + length);
    }
    Status injected = kSOk;
    // Admit may leave a non-failing injected status behind. It is applied only after the firmware
    // has served the request, so the device state changes as normal and only the reported result
    // differs.
    entry.status = Admit(SimDirection::kSet, selector, length, &injected);
    if (Succeeded(entry.status)) {
        entry.status = firmware_.Set(selector, data);
    }
    // The reset handler runs inside the lock, after the firmware has accepted the reset command,
    // and before any injected status replaces the success.
    if (Succeeded(entry.status) && selector == kCtlInit && data[0] == kSimReset && onReset_) {
        onReset_();
    }
    if (Succeeded(entry.status) && injected != kSOk) {
        entry.status = injected;
    }
    const Status status = entry.status;
    Log(std::move(entry));
    return status;
}

Status SimXuModel::Get(uint32_t node, uint32_t selector, uint8_t* data, uint32_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Turnaround turnaround(latency_, wait_);
    SimTraffic entry{
        SimDirection::kGet, node, selector, length, {}, kSOk, 0, std::chrono::steady_clock::now()};
    Status injected = kSOk;
    entry.status = Admit(SimDirection::kGet, selector, length, &injected);
    if (Succeeded(entry.status)) {
        // The read-back position is sampled before the firmware serves the get. AfterGet can then
        // compare the position before and after this request to find which bytes it covered.
        const std::optional<uint32_t> readBackAt = firmware_.ReadBackPosition();
        entry.status = firmware_.Get(selector, data);
        if (Succeeded(entry.status)) {
            AfterGet(selector, data, readBackAt);
        }
    }
    // Bytes are logged only for a successful get and after AfterGet, so the log shows exactly what
    // the host received, altered bytes included.
    if (Succeeded(entry.status)) {
        entry.bytes.assign(data, data + length);
        if (injected != kSOk) {
            entry.status = injected;
        }
    }
    const Status status = entry.status;
    Log(std::move(entry));
    return status;
}

Status SimXuModel::GetLen(uint32_t node, uint32_t selector, uint32_t* size) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Turnaround turnaround(latency_, wait_);
    SimTraffic entry{SimDirection::kSizeQuery,        node, selector, 0, {}, kSOk, 0,
                     std::chrono::steady_clock::now()};
    // Size queries pass no slot for an injected status. Admit returns before using it for
    // kSizeQuery, so request faults never count or fire on size queries.
    entry.status = Admit(SimDirection::kSizeQuery, selector, 0, nullptr);
    if (Succeeded(entry.status)) {
        // A configured size-query fault takes precedence over ZeroSizeQuery for the same selector,
        // and in that case `size` is left untouched.
        const auto fault = sizeQueryFaults_.find(selector);
        if (fault != sizeQueryFaults_.end()) {
            entry.status = fault->second;
        } else {
            entry.reportedSize =
                zeroSizeQueries_.count(selector) ? 0 : firmware_.ControlSize(selector);
            if (size != nullptr) {
                *size = entry.reportedSize;
            }
        }
    }
    const Status status = entry.status;
    Log(std::move(entry));
    return status;
}

// Everything a request must pass before the device acts on it: presence, the control's
// existence, direction and exact size, and any injected fault.
Status SimXuModel::Admit(SimDirection direction, uint32_t selector, uint32_t length,
                         Status* injected) {
    // The budget counts every request that gets this far, including those the firmware then
    // refuses. With VanishAfter(2), the first request leaves 1 and the second leaves 0, fires
    // onGone and is still served. From the third request on, every call returns kSimDeviceGone and
    // onGone is not called again.
    if (requestsLeft_) {
        if (*requestsLeft_ == 0) {
            return kSimDeviceGone;
        }
        if (--*requestsLeft_ == 0 && onGone_) {
            onGone_();
        }
    }
    // A request fault is consumed only after the firmware admits the request, so refused or
    // malformed requests do not advance any fault's countdown.
    const Status admitted = firmware_.Admit(direction, selector, length);
    if (Failed(admitted) || direction == SimDirection::kSizeQuery) {
        return admitted;
    }
    *injected = TakeRequestFault(selector);
    // A failing injected status refuses the request before the firmware sees it. A non-failing one
    // returns kSOk here and stays in *injected, so the caller can substitute it after a successful
    // serve.
    return Failed(*injected) ? *injected : kSOk;
}

Status SimXuModel::TakeRequestFault(uint32_t selector) {
    Status status = kSOk;
    for (RequestFault& fault : requestFaults_) {
        // Every matching fault counts down on each request; FailRequest(6, 3, s) fires on the
        // third set or get of selector 6 and never again. A fault added with nth 0 never fires. If
        // two faults reach zero on the same request, the later one in the list wins.
        if (fault.selector == selector && fault.remaining > 0 && --fault.remaining == 0) {
            status = fault.status;
        }
    }
    return status;
}

// The faults that change what a served get answers: the handshake's answer, a read-back byte.
void SimXuModel::AfterGet(uint32_t selector, uint8_t* data, std::optional<uint32_t> readBackAt) {
    // The configured answer overwrites only the first byte of every successful handshake get.
    if (selector == kCtlHandshake && handshakeAnswer_) {
        data[0] = *handshakeAnswer_;
    }
    const std::optional<uint32_t> next = firmware_.ReadBackPosition();
    // The inverted byte must lie within the span this get read back, from readBackAt up to the
    // next position, or up to UINT32_MAX when the firmware reports no next position. For example,
    // with readBackAt 512, next 1024 and offset 700, data[188] is inverted; with offset 1100 no
    // byte of this get changes.
    if (selector == kCtlData && readBackAt && corruptOffset_ && *corruptOffset_ >= *readBackAt &&
        *corruptOffset_ - *readBackAt < next.value_or(UINT32_MAX) - *readBackAt) {
        data[*corruptOffset_ - *readBackAt] ^= 0xFF;
    }
}

void SimXuModel::Log(SimTraffic entry) {
    // While logging is off, entries are discarded, not buffered, so re-enabling it does not
    // recover earlier requests.
    if (logEnabled_) {
        traffic_.push_back(std::move(entry));
    }
}

void SimXuModel::FailRequest(uint32_t selector, uint32_t nth, Status status) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Faults accumulate; registering the same selector twice keeps both countdowns running side by
    // side.
    requestFaults_.push_back({selector, nth, status});
}

void SimXuModel::SetHandshakeAnswer(uint8_t answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    handshakeAnswer_ = answer;
}

void SimXuModel::FailSizeQuery(uint32_t selector, Status status) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A later call for the same selector replaces the earlier status.
    sizeQueryFaults_[selector] = status;
}

void SimXuModel::ZeroSizeQuery(uint32_t selector) {
    std::lock_guard<std::mutex> lock(mutex_);
    zeroSizeQueries_.insert(selector);
}

void SimXuModel::CorruptReadBack(uint32_t offset) {
    std::lock_guard<std::mutex> lock(mutex_);
    corruptOffset_ = offset;
}

void SimXuModel::VanishAfter(uint32_t requests) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Calling this again restarts the budget from the new count, even after the device has already
    // gone.
    requestsLeft_ = requests;
}

void SimXuModel::SetLatency(std::chrono::nanoseconds latency, SimWait wait) {
    std::lock_guard<std::mutex> lock(mutex_);
    latency_ = latency;
    wait_ = wait;
}

void SimXuModel::SetResetHandler(std::function<void()> onReset) {
    std::lock_guard<std::mutex> lock(mutex_);
    onReset_ = std::move(onReset);
}

void SimXuModel::SetGoneHandler(std::function<void()> onGone) {
    std::lock_guard<std::mutex> lock(mutex_);
    onGone_ = std::move(onGone);
}

bool SimXuModel::Restart() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The firmware is restarted in every mode, kNever included (then on the old firmware). Only
    // the return value tells the caller whether the device came back.
    firmware_.Restart(restart_ == SimRestart::kNewFirmware);
    return restart_ != SimRestart::kNever;
}

void SimXuModel::SetRestart(SimRestart restart) {
    std::lock_guard<std::mutex> lock(mutex_);
    restart_ = restart;
}

void SimXuModel::SetTrafficLogEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(mutex_);
    logEnabled_ = enabled;
}

std::vector<uint8_t> SimXuModel::Memory(uint8_t kind, uint32_t address, uint32_t length) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return firmware_.Memory(kind, address, length);
}

uint32_t SimXuModel::ResetCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return firmware_.ResetCount();
}

std::vector<SimTraffic> SimXuModel::Traffic() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Callers get a copy taken under the lock, so they can inspect it while requests continue.
    return traffic_;
}

void SimXuModel::ClearTraffic() {
    std::lock_guard<std::mutex> lock(mutex_);
    traffic_.clear();
}

std::vector<std::string> SimXuModel::ProtocolErrors() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return firmware_.ProtocolErrors();
}

bool SimXuModel::Initialised() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return firmware_.Initialised();
}

bool SimXuModel::SessionOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return firmware_.SessionOpen();
}

bool SimXuModel::TransferOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return firmware_.TransferOpen();
}
