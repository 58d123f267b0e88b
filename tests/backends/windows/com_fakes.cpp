// SPDX-License-Identifier: Apache-2.0
#include "tests/backends/windows/com_fakes.h"

#include <cstring>

// Logs every call, including a copy of the property record and the value `returned` held on entry.
// A get with no buffer and zero length is a size query: it reports `controlSize` and returns
// `sizeAnswer`.
HRESULT FakeKsControl::KsProperty(PKSPROPERTY property, ULONG propertyLength, void* data,
                                  ULONG dataLength, ULONG* returned) {
    KsCall call{};
    std::memcpy(call.record.data(), property, call.record.size());
    call.propertyLength = propertyLength;
    call.data = data;
    call.dataLength = dataLength;
    call.returnedOnEntry = *returned;
    calls.push_back(call);

    const bool get = (property->Flags & KSPROPERTY_TYPE_GET) != 0;
    if (get && data == nullptr && dataLength == 0) {
        *returned = controlSize;
        return sizeAnswer;
    }
    ULONG node = 0;
    // The node ID follows the 24-byte KSPROPERTY header of a KSP_NODE record.
    std::memcpy(&node, call.record.data() + 24, sizeof node);
    // Only a handshake read (Id 2) on a node in `answeringNodes` receives the answer byte. Any
    // other get leaves the caller's buffer as it was.
    if (get && property->Id == 2 && dataLength >= 1 && answeringNodes.count(node) != 0) {
        static_cast<uint8_t*>(data)[0] = 0x78;
    }
    *returned = dataLength;
    return dataAnswer;
}

// A failing `countAnswer` is returned without writing `count`. A success code such as S_FALSE is
// returned after the count is written.
HRESULT FakeTopology::get_NumNodes(DWORD* count) {
    if (countAnswer < 0) {
        return countAnswer;
    }
    *count = static_cast<DWORD>(nodeTypes.size());
    return countAnswer;
}

// Indexes past the list and indexes marked unreadable both fail with E_INVALIDARG, and `type` is
// left unwritten.
HRESULT FakeTopology::get_NodeType(DWORD node, GUID* type) {
    if (node >= nodeTypes.size() || unreadableNodes.count(node) != 0) {
        return E_INVALIDARG;
    }
    *type = nodeTypes[node];
    return S_OK;
}

// `out` is cleared before any answer. A missing control fails with the configurable
// `controlRefusal`, while a missing topology gets E_NOINTERFACE. A success hands the caller a new
// reference, which the caller must release.
HRESULT FakeFilter::QueryInterface(REFIID iid, void** out) {
    *out = nullptr;
    if (iid == kDocIidKsControl) {
        if (control == nullptr) {
            return controlRefusal;
        }
        *out = control->NewRef();
        return S_OK;
    }
    if (iid == kDocIidKsTopologyInfo && topology != nullptr) {
        *out = topology->NewRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

// Records whether any read was passed an error log. A name in `nonStrings` succeeds with an
// integer, so callers must check the type. A string is returned only if the caller preset `vt` to
// VT_BSTR, and the allocated BSTR then belongs to the caller.
HRESULT FakePropertyBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog* errorLog) {
    errorLogPassed = errorLogPassed || errorLog != nullptr;
    if (nonStrings.count(name) != 0) {
        value->vt = VT_I4;
        value->lVal = 7;
        return S_OK;
    }
    const auto found = strings.find(name);
    if (found == strings.end() || value->vt != VT_BSTR) {
        return E_FAIL;
    }
    value->bstrVal = SysAllocString(found->second.c_str());
    return S_OK;
}

// Only a bind with no context and no left moniker, asking for the property bag, succeeds.
HRESULT FakeMoniker::BindToStorage(IBindCtx* context, IMoniker* left, REFIID iid, void** out) {
    *out = nullptr;
    if (context != nullptr || left != nullptr || iid != kDocIidPropertyBag || bag == nullptr) {
        return E_FAIL;
    }
    *out = bag->NewRef();
    return S_OK;
}

HRESULT FakeMoniker::BindToObject(IBindCtx* context, IMoniker* left, REFIID iid, void** out) {
    *out = nullptr;
    // Counted before any check, so even refused binds are counted. This is how the test for the
    // extra device confirms that no bind was tried.
    ++filterBinds;
    if (context != nullptr || left != nullptr || iid != kDocIidBaseFilter || filter == nullptr) {
        return E_FAIL;
    }
    *out = filter->NewRef();
    return S_OK;
}

// Hands out monikers one at a time. A count other than 1, or the end of the list, yields S_FALSE
// with `out` cleared, and `fetched` is optional.
HRESULT FakeEnumMoniker::Next(ULONG count, IMoniker** out, ULONG* fetched) {
    if (count != 1 || position >= monikers.size()) {
        *out = nullptr;
        return S_FALSE;
    }
    *out = monikers[position++]->NewRef();
    if (fetched != nullptr) {
        *fetched = 1;
    }
    return S_OK;
}

HRESULT FakeEnumMoniker::Reset() {
    ++resets;
    position = 0;
    return S_OK;
}

// Every request's category and flags are recorded. The enumerator is handed out only on S_OK, so
// S_FALSE or a failure leaves `out` null.
HRESULT FakeDevEnum::CreateClassEnumerator(REFCLSID category, IEnumMoniker** out, DWORD flag) {
    categories.push_back(category);
    flags.push_back(flag);
    *out = answer == S_OK && enumerator != nullptr ? enumerator->NewRef() : nullptr;
    return answer;
}

// Wires moniker to bag and filter, and filter to control and topology. The topology has no nodes
// until AddExtensionUnitAt is called.
FakeDevice::FakeDevice(const std::wstring& friendlyName, const std::wstring& devicePath) {
    bag.strings[L"FriendlyName"] = friendlyName;
    bag.strings[L"DevicePath"] = devicePath;
    filter.control = &control;
    filter.topology = &topology;
    moniker.bag = &bag;
    moniker.filter = &filter;
}

// Grows the node list with non-vendor types up to `node` as needed. For example, node 3 on an
// empty list gives nodes 0 to 2 as other and 3 as vendor-specific. The node also starts answering
// the handshake.
void FakeDevice::AddExtensionUnitAt(ULONG node) {
    if (topology.nodeTypes.size() <= node) {
        topology.nodeTypes.resize(node + 1, kOtherNodeType);
    }
    topology.nodeTypes[node] = kDocNodeTypeDevSpecific;
    control.answeringNodes.insert(node);
}

// True once every fake's reference count is back at 1, the level these tests treat as released.
bool FakeDevice::AllReleased() const {
    return control.refs == 1 && topology.refs == 1 && filter.refs == 1 && bag.refs == 1 &&
           moniker.refs == 1;
}
