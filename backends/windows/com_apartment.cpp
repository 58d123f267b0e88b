// SPDX-License-Identifier: Apache-2.0
#include "backends/windows/com_apartment.h"

#include "backends/windows/win_sdk.h"

// The result is kept so the destructor can balance exactly the initialisations that succeeded.
ComApartment::ComApartment() : status_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}

ComApartment::~ComApartment() {
    // S_FALSE also counts as success and needs its own CoUninitialize; a failed join must not call
    // it.
    if (Succeeded(status_)) {
        CoUninitialize();
    }
}
