// SPDX-License-Identifier: Apache-2.0
#include <functional>
#include <memory>

#include "backends/sim/sim_xu_model.h"
#include "backends/sim/sim_xu_protocol.h"
#include "commands/command_set.h"
#include "device/forwarding_device.h"
#include "tests/session/flash_session_fixture.h"

namespace {

// One failure case: a fault planted in the simulated model before the flash, the file and options,
// the step expected to fail, the tail of the expected cause, and the window texts.
struct StepCase {
    const char* name;
    std::function<void(SimXuModel&)> fault;
    const char* file;
    bool verify;
    bool reset;
    FlashStep step;
    const char* cause;
    QStringList messages;  // what the window would have shown
};

class FlashStepFailure : public FlashSessionTest, public ::testing::WithParamInterface<StepCase> {};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const StepCase& c, std::ostream* out) {
    *out << c.name;
}

}  // namespace

TEST_P(FlashStepFailure, NamesItsStepAndCause) {
    const StepCase& c = GetParam();
    SimCamera camera(Camera());
    // The fault is set on the model before the flash, so it is in place from the camera's first
    // request.
    c.fault(camera.Model());
    const FlashResult result = Flash(camera, Order(c.file, c.verify, c.reset));
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.failedStep, c.step);
    // A file's cause starts with its path, which lies in the test's own folder.
    EXPECT_TRUE(DescribeFailure(result).endsWith(QString::fromUtf8(c.cause)))
        << DescribeFailure(result).toStdString();
    // Only open and prepare failures show window texts here; write, verify and reset failures show
    // none.
    EXPECT_EQ(messages, c.messages);
}

// Test names come from each case's name, so every name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Steps, FlashStepFailure,
    ::testing::Values(
        StepCase{"HandshakeAnsweredWrongly",
                 [](SimXuModel& m) { m.SetHandshakeAnswer(0); },
                 "firmware.bin",
                 false,
                 false,
                 FlashStep::kOpen,
                 "open failed: 设备校验错误",
                 {"设备初始化失败"}},
        StepCase{"InitialiseStalls",
                 [](SimXuModel& m) { m.FailRequest(kCtlInit, 1, kSimStall); },
                 "firmware.bin",
                 false,
                 false,
                 FlashStep::kOpen,
                 "open failed (selector 1): device stalled the request (0x8007001f)",
                 {"设备初始化失败"}},
        StepCase{"FileMissing",
                 [](SimXuModel&) {},
                 "nothing.bin",
                 false,
                 false,
                 FlashStep::kPrepare,
                 "/nothing.bin: No such file or directory",
                 {"拷贝文件失败。\n文件路径是否正确？\n"}},
        StepCase{"PacketStalls",
                 [](SimXuModel& m) { m.FailRequest(kCtlData, 37, kSimStall); },
                 "firmware.bin",
                 true,
                 true,
                 FlashStep::kWrite,
                 "write failed at packet 37 of 192 (selector 6): device stalled the request "
                 "(0x8007001f)",
                 {}},
        StepCase{"DeviceGoneMidWrite",
                 [](SimXuModel& m) { m.VanishAfter(60); },
                 "firmware.bin",
                 false,
                 false,
                 FlashStep::kWrite,
                 "write failed at packet 52 of 192 (selector 6): device not connected "
                 "(0x8007048f)",
                 {}},
        StepCase{"ReadBackDiffers",
                 [](SimXuModel& m) { m.CorruptReadBack(0); },
                 "firmware.bin",
                 true,
                 true,
                 FlashStep::kVerify,
                 "verify failed: the read-back differs from the file",
                 {}},
        StepCase{"ReadBackPacketStalls",
                 [](SimXuModel& m) { m.FailRequest(kCtlData, 192 + 5, kSimStall); },
                 "firmware.bin",
                 true,
                 false,
                 FlashStep::kVerify,
                 "verify failed at packet 5 of 192 (selector 6): device stalled the request "
                 "(0x8007001f)",
                 {}},
        // The worker reports success whatever the reset answers; the session does not.
        StepCase{"ResetStalls",
                 [](SimXuModel& m) { m.FailRequest(kCtlInit, 2, kSimStall); },
                 "firmware.bin",
                 false,
                 true,
                 FlashStep::kReset,
                 "reset failed (selector 1): device stalled the request (0x8007001f)",
                 {}}),
    [](const ::testing::TestParamInfo<StepCase>& param) { return std::string(param.param.name); });

// Version word 1 makes the job write the boot segment before the firmware, so more than the
// firmware's 98304 bytes go out.
TEST_F(FlashSessionTest, SuccessCarriesTheFiguresAndNoCause) {
    SimCamera camera(Camera(1));  // asks for the boot software too
    const FlashResult result = Flash(camera, Order("firmware.bin", true, true));
    ASSERT_TRUE(result.succeeded) << DescribeFailure(result).toStdString();
    EXPECT_TRUE(result.jobSucceeded);
    EXPECT_EQ(result.failedStep, FlashStep::kNone);
    EXPECT_FALSE(result.request);
    EXPECT_EQ(DescribeFailure(result), QString());
    EXPECT_EQ(result.versionWord, 1);
    // Boot segment and firmware in the write pass, both counted again by the verify pass.
    EXPECT_EQ(result.bytesWritten, result.bytesReadBack);
    EXPECT_GT(result.bytesWritten, 98304);
    EXPECT_GE(result.elapsedMs, 200u);  // the worker's pause after each of the two segments
    // Reset was asked for, and the model saw exactly one.
    EXPECT_EQ(camera.Model().ResetCount(), 1u);
    EXPECT_TRUE(messages.isEmpty());
}

namespace {

// A camera whose channel names its failures as Linux does.
class ErrnoNamingCamera final : public ForwardingDevice {
  public:
    // Forwards every call to the simulated camera and wraps only its control, so the traffic is
    // the same as the plain camera's.
    explicit ErrnoNamingCamera(SimCamera& camera) : ForwardingDevice(&camera) {}

  protected:
    std::unique_ptr<XuControl> WrapControl(std::unique_ptr<XuControl> control) override {
        return std::make_unique<Control>(std::move(control));
    }

  private:
    class Control final : public ForwardingControl {
      public:
        using ForwardingControl::ForwardingControl;
        // Keeps the status of the latest request so LastErrorName can name the failure that just
        // happened.
        Status KsProperty(const KsPropertyNode& request, void* data, uint32_t length,
                          uint32_t* returned) override {
            last_ = ForwardingControl::KsProperty(request, data, length, returned);
            return last_;
        }
        // Only a stall gets a name; any other status gives an empty name, and the cause then falls
        // back to the hex status.
        std::string LastErrorName() const override {
            return last_ == kSimStall ? "EPIPE" : std::string();
        }

      private:
        Status last_ = kSOk;
    };
};

}  // namespace

// The third data request is write packet 3; with the wrapper the cause ends in "(EPIPE)" where the
// plain camera gives "(0x8007001f)".
TEST_F(FlashSessionTest, CauseCarriesThePlatformsErrorName) {
    SimCamera camera(Camera());
    camera.Model().FailRequest(kCtlData, 3, kSimStall);
    ErrnoNamingCamera named(camera);
    const FlashResult result = RunFlashSession(
        &named, 4, Order("firmware.bin", false, false), [](const QString&) {},
        [](JobProgress::Event, const JobProgress&) {});
    EXPECT_EQ(DescribeFailure(result).toStdString(),
              "write failed at packet 3 of 192 (selector 6): device stalled the request (EPIPE)");
}

// The recorder only watches: a session's requests are the worker's own, one for one.
TEST_F(FlashSessionTest, TrafficIsThatOfTheOpenSequenceAndTheWorker) {
    SimCamera viaSession(Camera());
    ASSERT_TRUE(Flash(viaSession, Order("firmware.hex", true, true)).succeeded);

    // Repeats by hand what the session does (open at node 4, a new job, preparing the image, the
    // worker's load), so equal traffic shows the session adds no requests of its own.
    SimCamera direct(Camera());
    uint16_t version = 0;
    uint16_t packetLength = 0;
    ASSERT_EQ(DevOpen(&direct, NodeAddress::Id(4), &version, &packetLength), kSOk);
    data_info job = NewJob(&direct, 4, true, true);
    FirmwareRefusal refusal;
    PrepareInputs inputs = Order("firmware.hex", true, true).inputs;
    inputs.firmware = LoadFirmware(dir.filePath("firmware.hex"), &refusal);
    // PrepareFwImage reports success as 0.
    ASSERT_EQ(PrepareFwImage(inputs, false, job, [](const QString&) {}), 0);
    Worker worker;
    worker.WorkerLoadFw(job);
    EXPECT_EQ(Lines(viaSession.Model()), Lines(direct.Model()));
}

// One camera, one job: a camera another process holds gets nothing at all; one that is free is
// held from the open to the end of the job and let go after it.
TEST_F(FlashSessionTest, JobHoldsItsCameraAndRefusesOneHeldElsewhere) {
    // A camera held by another process is refused at open with no request sent to it, and the
    // window shows the init failure text.
    SimCamera held(Camera());
    held.HoldElsewhere("dovrane-cli (pid 4242)");
    const FlashResult refused = Flash(held, Order("firmware.bin", false, true));
    EXPECT_EQ(refused.failedStep, FlashStep::kOpen);
    EXPECT_TRUE(refused.heldElsewhere);
    EXPECT_EQ(DescribeFailure(refused).toStdString(),
              "open failed: the camera is held for a job by dovrane-cli (pid 4242)");
    EXPECT_EQ(messages, QStringList{"设备初始化失败"});
    EXPECT_TRUE(held.Model().Traffic().empty());

    SimCamera free(Camera());
    bool heldDuringTheJob = true;
    // The progress callback checks the claim at every event except the outcome and finished
    // events, which come after the claim is let go.
    const FlashResult result = RunFlashSession(
        &free, 4, Order("firmware.bin", false, true), [](const QString&) {},
        [&](JobProgress::Event event, const JobProgress&) {
            // Its outcome is told once the claim is let go.
            const bool passes =
                event != JobProgress::Event::kOutcome && event != JobProgress::Event::kFinished;
            heldDuringTheJob = heldDuringTheJob && (free.Claimed() || !passes);
        });
    EXPECT_TRUE(result.succeeded);
    EXPECT_TRUE(heldDuringTheJob);
    EXPECT_FALSE(free.Claimed());

    // A job that fails at prepare never claims the camera.
    SimCamera unprepared(Camera());
    EXPECT_EQ(Flash(unprepared, Order("nothing.bin", false, false)).failedStep,
              FlashStep::kPrepare);
    EXPECT_FALSE(unprepared.Claimed());
}

// The return check: a camera that comes back but cannot tell its version fails when the file
// carries a version word, for it might run anything; it passes for a file that carries none.
TEST_F(FlashSessionTest, ReturnedCameraWithoutAReadableVersionFailsOnlyAVersionedFile) {
    struct Case {
        const char* file;
        bool succeeded;
    };
    for (const Case& c : {Case{"firmware.bin", false}, Case{"firmware.hex", true}}) {
        SimCamera camera(Camera());
        // The returned camera stalls its first display-version request, so its version stays
        // unknown; the hook hands it back at once without waiting.
        auto returned = std::make_shared<SimCamera>(Camera());
        returned->Model().FailRequest(kCtlDisplayVersion, 1, kSimStall);
        SessionHooks hooks;
        hooks.awaitReturn = [&returned](std::chrono::milliseconds, const std::atomic<bool>*) {
            return std::optional<ReturnedCamera>(ReturnedCamera{returned, 4});
        };
        const FlashResult result = RunFlashSession(
            &camera, 4, Order(c.file, false, true), [](const QString&) {},
            [](JobProgress::Event, const JobProgress&) {}, hooks);
        EXPECT_EQ(result.succeeded, c.succeeded) << c.file;
        EXPECT_TRUE(result.cameBack) << c.file;
        EXPECT_FALSE(result.versionAfter) << c.file;
        // Only the versioned file fails, and the cause names the version it expected.
        if (!c.succeeded) {
            EXPECT_EQ(DescribeFailure(result),
                      "return failed: came back, its version unreadable, not V2.1.3");
        }
    }
}

// What verify read is what the record says it read: nothing without verify, and only the
// packets before the one that failed when it stops early.
TEST_F(FlashSessionTest, BytesReadBackAreThoseVerifyRead) {
    struct Case {
        bool verify;
        uint32_t failingReadPacket;  // 0: none fails
        int64_t readBack;
    };
    // Without verify nothing is read; a full verify reads 192 × 512 = 98304 bytes; a stall on read
    // packet 5 leaves packets 1 to 4 read, 4 × 512 = 2048 bytes.
    for (const Case& c : {Case{false, 0, 0}, Case{true, 0, 98304}, Case{true, 5, 4 * 512}}) {
        SimCamera camera(Camera());
        if (c.failingReadPacket > 0) {
            // The write pass makes 192 data requests, so data request 192 + n is read packet n.
            camera.Model().FailRequest(kCtlData, 192 + c.failingReadPacket, kSimStall);
        }
        const FlashResult result = Flash(camera, Order("firmware.bin", c.verify, false));
        EXPECT_EQ(result.bytesWritten, 98304);
        EXPECT_EQ(result.bytesReadBack, c.readBack) << c.verify << " " << c.failingReadPacket;
    }
}
