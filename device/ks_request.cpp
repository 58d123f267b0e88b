// SPDX-License-Identifier: Apache-2.0
#include "device/ks_request.h"

Status DecodeKsRequest(const KsPropertyNode& request, const void* data, uint32_t length,
                       const KsRequestBounds& bounds, KsRequest* decoded) {
    KsRequest result;
    // The flags must match exactly; a get or a set with any extra bit is kEInvalidArg.
    if (request.flags == kKsNodeGet) {
        result.kind = length == 0 ? KsRequestKind::kSizeQuery : KsRequestKind::kGet;
    } else if (request.flags == kKsNodeSet) {
        result.kind = KsRequestKind::kSet;
    } else {
        return kEInvalidArg;
    }
    // The checks run in this order, so a request that breaks several rules gets the first matching
    // error.
    if (request.id > bounds.maxSelector) {
        return kNotFound;
    }
    // A null buffer is accepted only with length 0, which also lets a zero-length set through.
    if (data == nullptr && length != 0) {
        return kEPointer;
    }
    if (length > bounds.maxLength) {
        return kInsufficientBuffer;
    }
    result.node = request.nodeId;
    result.selector = request.id;
    *decoded = result;
    // *decoded is written only on success.
    return kSOk;
}
