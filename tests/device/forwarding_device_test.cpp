// SPDX-License-Identifier: Apache-2.0
#include "device/forwarding_device.h"

#include <gtest/gtest.h>

#include "backends/sim/sim_camera.h"
#include "commands/command_set.h"

// Whatever stands between a job and its camera passes everything on, the claims too: a
// wrapper that dropped them would let two programs flash one camera.
TEST(ForwardingDevice, HandsOnRequestsAndClaims) {
    SimCamera camera;
    ForwardingDevice forwarding(&camera);
    std::string holder;
    ASSERT_TRUE(forwarding.ClaimForJob(&holder));
    EXPECT_TRUE(camera.Claimed());
    forwarding.ReleaseJob();
    EXPECT_FALSE(camera.Claimed());
    camera.HoldElsewhere("dovrane-cli (pid 7)");
    EXPECT_TRUE(forwarding.HeldElsewhere(&holder));
    EXPECT_EQ(holder, "dovrane-cli (pid 7)");
    EXPECT_FALSE(forwarding.ClaimForJob(&holder));

    ASSERT_EQ(DevInit(&forwarding, NodeAddress::Id(4)), kSOk);
    ASSERT_EQ(camera.Model().Traffic().size(), 1u);
    std::unique_ptr<Topology> topology;
    ASSERT_EQ(forwarding.OpenTopology(&topology), kSOk);
    uint32_t nodes = 0;
    EXPECT_EQ(topology->NodeCount(&nodes), kSOk);
    EXPECT_EQ(nodes, 5u);
}
