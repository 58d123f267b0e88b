// SPDX-License-Identifier: Apache-2.0
#include "backends/windows/com_device.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "backends/windows/job_mutex.h"
#include "backends/windows/utf16.h"

// KsProperty copies a KsPropertyNode byte for byte into a KSP_NODE, which is only correct while
// these sizes and offsets match.
static_assert(sizeof(KSP_NODE) == sizeof(KsPropertyNode), "KSP_NODE is 32 bytes");
static_assert(offsetof(KSP_NODE, Property.Set) == offsetof(KsPropertyNode, set), "Set");
static_assert(offsetof(KSP_NODE, Property.Id) == offsetof(KsPropertyNode, id), "Id");
static_assert(offsetof(KSP_NODE, Property.Flags) == offsetof(KsPropertyNode, flags), "Flags");
static_assert(offsetof(KSP_NODE, NodeId) == offsetof(KsPropertyNode, nodeId), "NodeId");
static_assert(offsetof(KSP_NODE, Reserved) == offsetof(KsPropertyNode, reserved), "Reserved");
static_assert(sizeof(GUID) == sizeof(Guid), "GUID layout");

namespace {

// Adopts the interface that `call` hands out through its void** argument. A call that claims
// success without an object counts as offering no such interface.
template <typename Interface, typename Call>
Status Obtain(Call call, ComRef<Interface>* out) {
    // The pointer is adopted even when the call fails, so any object handed out alongside a
    // failure status is still released.
    void* raw = nullptr;
    const Status status = call(&raw);
    out->reset(static_cast<Interface*>(raw));
    if (Failed(status)) {
        return status;
    }
    // A success with a null pointer becomes kENoInterface, so callers can dereference the result
    // whenever they see success.
    return *out ? status : kENoInterface;
}

template <typename Interface>
Status Query(IUnknown* from, const IID& iid, ComRef<Interface>* out) {
    return Obtain([&](void** raw) { return from->QueryInterface(iid, raw); }, out);
}

std::wstring WideFromUtf8(const std::string& text) {
    const int length = static_cast<int>(text.size());
    // The first call only measures the UTF-16 length; the second fills a buffer of exactly that
    // size.
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, &wide[0], wideLength);
    return wide;
}

std::string Utf8FromBstr(BSTR text) {
    // SysStringLen takes the length from the BSTR's own prefix, so the string is not cut at an
    // embedded zero; a null BSTR reads as empty.
    return text == nullptr ? std::string()
                           : Utf8FromUtf16(std::u16string(text, text + SysStringLen(text)));
}

class ComXuControl final : public XuControl {
  public:
    explicit ComXuControl(ComRef<IKsControl> control) : control_(std::move(control)) {}

    Status KsProperty(const KsPropertyNode& request, void* data, uint32_t length,
                      uint32_t* returned) override {
        KSP_NODE node;
        // Safe only because of the layout assertions at the top of the file.
        std::memcpy(&node, &request, sizeof node);
        ULONG bytes = 0;
        // The whole KSP_NODE size is passed as the property's length, so the driver sees the node
        // id along with the property.
        const Status status =
            control_->KsProperty(&node.Property, sizeof node, data, length, &bytes);
        // The transferred byte count is reported whatever the status, so a caller can see how much
        // came back from a short or failed transfer.
        if (returned != nullptr) {
            *returned = bytes;
        }
        return status;
    }

  private:
    ComRef<IKsControl> control_;
};

class ComTopology final : public Topology {
  public:
    explicit ComTopology(ComRef<IKsTopologyInfo> topology) : topology_(std::move(topology)) {}

    Status NodeCount(uint32_t* count) override {
        DWORD nodes = 0;
        const Status status = topology_->get_NumNodes(&nodes);
        // The out-parameter is written only on success, so a failed call leaves the caller's value
        // as it was.
        if (Succeeded(status)) {
            *count = nodes;
        }
        return status;
    }

    Status NodeType(uint32_t node, Guid* type) override {
        GUID nodeType{};
        const Status status = topology_->get_NodeType(node, &nodeType);
        if (Succeeded(status)) {
            // The GUID is copied into the portable Guid type; the GUID layout assertion guarantees
            // the two match.
            std::memcpy(type, &nodeType, sizeof *type);
        }
        return status;
    }

  private:
    ComRef<IKsTopologyInfo> topology_;
};

class ComXuDevice final : public XuDevice {
  public:
    ComXuDevice(ComRef<IBaseFilter> filter, const std::string& devicePath)
        : filter_(std::move(filter)), job_(devicePath) {}

    // Windows cannot tell which process owns a mutex.
    bool ClaimForJob(std::string* holder) override {
        *holder = "another program";
        // The claim is made through a named mutex keyed by the device path, which can block other
        // processes too; the holder string can only be generic.
        return job_.Claim();
    }
    void ReleaseJob() override { job_.Release(); }
    bool HeldElsewhere(std::string* holder) override {
        *holder = "another program";
        return job_.HeldElsewhere();
    }

    Status OpenControl(std::unique_ptr<XuControl>* control) override {
        ComRef<IKsControl> ksControl;
        // Each call asks the filter afresh, so every control object holds its own reference,
        // independent of the device's.
        const Status status = Query(filter_.get(), kIidKsControl, &ksControl);
        if (Succeeded(status)) {
            *control = std::make_unique<ComXuControl>(std::move(ksControl));
        }
        return status;
    }

    Status OpenTopology(std::unique_ptr<Topology>* topology) override {
        ComRef<IKsTopologyInfo> info;
        const Status status = Query(filter_.get(), kIidKsTopologyInfo, &info);
        if (Succeeded(status)) {
            *topology = std::make_unique<ComTopology>(std::move(info));
        }
        return status;
    }

  private:
    ComRef<IBaseFilter> filter_;
    JobMutex job_;
};

class ComPropertyBag final : public PropertyBag {
  public:
    explicit ComPropertyBag(ComRef<IPropertyBag> bag) : bag_(std::move(bag)) {}

    // A value that the bag cannot give as a string counts as unreadable.
    Status Read(const std::string& name, std::string* value) override {
        VARIANT variant;
        VariantInit(&variant);
        // Presetting VT_BSTR asks the bag to convert to a string. A bag may still answer with
        // another type, which the check below rejects.
        variant.vt = VT_BSTR;
        Status status = bag_->Read(WideFromUtf8(name).c_str(), &variant, nullptr);
        if (Succeeded(status)) {
            if (variant.vt == VT_BSTR) {
                *value = Utf8FromBstr(variant.bstrVal);
            } else {
                // Success with a non-string value becomes a failure, so the caller never receives
                // text it did not ask for.
                status = kEFail;
            }
        }
        // Cleared on every path, failure included, since the bag may have filled the variant
        // before failing.
        VariantClear(&variant);  // frees the string (SysFreeString)
        return status;
    }

  private:
    ComRef<IPropertyBag> bag_;
};

class ComDeviceMoniker final : public DeviceMoniker {
  public:
    explicit ComDeviceMoniker(ComRef<IMoniker> moniker) : moniker_(std::move(moniker)) {}

    Status OpenPropertyBag(std::unique_ptr<PropertyBag>* bag) override {
        ComRef<IPropertyBag> storage;
        const Status status = Obtain(
            [&](void** raw) {
                // Storage binding gives the moniker's properties (names, paths) without creating
                // the filter.
                return moniker_->BindToStorage(nullptr, nullptr, IID_IPropertyBag, raw);
            },
            &storage);
        if (Succeeded(status)) {
            *bag = std::make_unique<ComPropertyBag>(std::move(storage));
        }
        return status;
    }

    Status BindFilter(std::shared_ptr<XuDevice>* device) override {
        ComRef<IBaseFilter> filter;
        const Status status = Obtain(
            [&](void** raw) {
                return moniker_->BindToObject(nullptr, nullptr, IID_IBaseFilter, raw);
            },
            &filter);
        // Once the filter is bound, the device is created even when the path cannot be read. The
        // path then stays empty, and jobs on this device are never refused a claim.
        if (Succeeded(status)) {
            std::unique_ptr<PropertyBag> bag;
            std::string path;
            if (Succeeded(OpenPropertyBag(&bag))) {
                // The read's status is ignored: a missing or non-string DevicePath simply leaves
                // the path empty.
                bag->Read("DevicePath", &path);
            }
            *device = WrapFilter(std::move(filter), path);
        }
        return status;
    }

  private:
    ComRef<IMoniker> moniker_;
};

}  // namespace

std::shared_ptr<DeviceMoniker> WrapMoniker(ComRef<IMoniker> moniker) {
    // Shared ownership: the moniker's single COM reference is released when the last holder lets
    // go.
    return std::make_shared<ComDeviceMoniker>(std::move(moniker));
}

std::shared_ptr<XuDevice> WrapFilter(ComRef<IBaseFilter> filter, const std::string& devicePath) {
    return std::make_shared<ComXuDevice>(std::move(filter), devicePath);
}
