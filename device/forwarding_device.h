// SPDX-License-Identifier: Apache-2.0
#pragma once

// A device that hands every call on to another one unchanged, claims included: what stands
// between a job and its camera to watch it (the recorder of failures, a benchmark's counter)
// derives from it and wraps only the property channel.

#include <memory>
#include <string>

#include "device/platform.h"

// A property channel that hands every request on to another one.
class ForwardingControl : public XuControl {
  public:
    explicit ForwardingControl(std::unique_ptr<XuControl> inner) : inner_(std::move(inner)) {}

    Status KsProperty(const KsPropertyNode& request, void* data, uint32_t length,
                      uint32_t* returned) override {
        return inner_->KsProperty(request, data, length, returned);
    }
    std::string LastErrorName() const override { return inner_->LastErrorName(); }

  private:
    std::unique_ptr<XuControl> inner_;
};

class ForwardingDevice : public XuDevice {
  public:
    // The inner device must outlive this one.
    explicit ForwardingDevice(XuDevice* inner) : inner_(inner) {}

    Status OpenControl(std::unique_ptr<XuControl>* control) override;
    Status OpenTopology(std::unique_ptr<Topology>* topology) override {
        return inner_->OpenTopology(topology);
    }
    bool ClaimForJob(std::string* holder) override { return inner_->ClaimForJob(holder); }
    void ReleaseJob() override { inner_->ReleaseJob(); }
    bool HeldElsewhere(std::string* holder) override { return inner_->HeldElsewhere(holder); }

  protected:
    // The channel handed out for the inner device's: that one itself unless overridden.
    virtual std::unique_ptr<XuControl> WrapControl(std::unique_ptr<XuControl> control) {
        return control;
    }

  private:
    XuDevice* inner_;
};
