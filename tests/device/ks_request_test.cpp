// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "device/ks_request.h"

namespace {

// The first bound caps the selector and the second caps the buffer length. The cases below show
// 0xFF and 0xFFFF passing, while 0x100 gives kNotFound and 0x10000 gives kInsufficientBuffer.
constexpr KsRequestBounds kBounds{0xFF, 0xFFFF};

// Builds a node request on the extension-unit property set. Every field not set here stays
// value-initialised, and the node defaults to 4.
KsPropertyNode Request(uint32_t flags, uint32_t selector, uint32_t node = 4) {
    KsPropertyNode request{};
    request.set = kXuPropertySet;
    request.id = selector;
    request.flags = flags;
    request.nodeId = node;
    return request;
}

// Each row pairs a request, buffer and length with the expected status and, on success, the
// decoded kind. A null buffer passes only with length 0; with a nonzero length it is kEPointer. A
// length of 0 on a get is a size query.
TEST(DecodeKsRequest, ReadsEveryCaseAsKernelStreamingDoes) {
    uint8_t buffer[4] = {};
    const struct {
        const char* name;
        KsPropertyNode request;
        void* data;
        uint32_t length;
        Status status;
        KsRequestKind kind;
    } cases[] = {
        {"get", Request(kKsNodeGet, 6), buffer, 4, kSOk, KsRequestKind::kGet},
        {"set", Request(kKsNodeSet, 6), buffer, 4, kSOk, KsRequestKind::kSet},
        {"size query", Request(kKsNodeGet, 6), nullptr, 0, kSOk, KsRequestKind::kSizeQuery},
        // An output length of 0 asks for the size whatever the buffer pointer.
        {"get with a buffer and length 0", Request(kKsNodeGet, 6), buffer, 0, kSOk,
         KsRequestKind::kSizeQuery},
        {"empty set", Request(kKsNodeSet, 6), nullptr, 0, kSOk, KsRequestKind::kSet},
        {"largest selector", Request(kKsNodeGet, 0xFF), buffer, 4, kSOk, KsRequestKind::kGet},
        {"largest length", Request(kKsNodeSet, 6), buffer, 0xFFFF, kSOk, KsRequestKind::kSet},
        {"selector beyond the bounds", Request(kKsNodeGet, 0x100), buffer, 4, kNotFound, {}},
        {"length beyond the bounds",
         Request(kKsNodeSet, 6),
         buffer,
         0x10000,
         kInsufficientBuffer,
         {}},
        {"get without the topology flag",
         Request(kKsPropertyTypeGet, 6),
         buffer,
         4,
         kEInvalidArg,
         {}},
        {"set without the topology flag",
         Request(kKsPropertyTypeSet, 6),
         buffer,
         4,
         kEInvalidArg,
         {}},
        {"get and set at once", Request(kKsNodeGet | kKsNodeSet, 6), buffer, 4, kEInvalidArg, {}},
        {"no flags", Request(0, 6), buffer, 4, kEInvalidArg, {}},
        {"get without buffer", Request(kKsNodeGet, 6), nullptr, 4, kEPointer, {}},
        {"set without buffer", Request(kKsNodeSet, 6), nullptr, 4, kEPointer, {}},
    };
    for (const auto& c : cases) {
        KsRequest decoded;
        // Using 99 as a sentinel lets a refused request be checked for leaving the output
        // untouched.
        decoded.node = 99;
        const Status status = DecodeKsRequest(c.request, c.data, c.length, kBounds, &decoded);
        EXPECT_EQ(status, c.status) << c.name;
        // On success the node and selector are copied straight from the request.
        if (Succeeded(status)) {
            EXPECT_EQ(decoded.kind, c.kind) << c.name;
            EXPECT_EQ(decoded.node, c.request.nodeId) << c.name;
            EXPECT_EQ(decoded.selector, c.request.id) << c.name;
        } else {
            EXPECT_EQ(decoded.node, 99u) << c.name << ": a refused request leaves the result";
        }
    }
}

// Default-constructed bounds impose no limit, so a selector and a length of 0xFFFFFFFF both decode
// with kSOk.
TEST(DecodeKsRequest, WithoutBoundsEverySelectorAndLengthPasses) {
    uint8_t byte = 0;
    KsRequest decoded;
    EXPECT_EQ(
        DecodeKsRequest(Request(kKsNodeGet, 0xFFFFFFFFu, 0), &byte, 0xFFFFFFFFu, {}, &decoded),
        kSOk);
    EXPECT_EQ(decoded.selector, 0xFFFFFFFFu);
    // Node 0 from the third argument of Request comes back unchanged.
    EXPECT_EQ(decoded.node, 0u);
}

}  // namespace
