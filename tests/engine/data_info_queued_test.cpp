// SPDX-License-Identifier: Apache-2.0
#include <QThread>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "engine/worker.h"

namespace {

class Sender : public QObject {
    Q_OBJECT
  signals:
    void Send(const data_info& info);
};

// arrived is atomic because the slot sets it on the receiving thread while the test thread polls
// it.
class Receiver : public QObject {
    Q_OBJECT
  public:
    data_info received{};
    std::atomic<bool> arrived{false};
    Qt::HANDLE thread = nullptr;
  public slots:
    void Take(const data_info& info) {
        received = info;
        thread = QThread::currentThreadId();
        arrived = true;
    }
};

}  // namespace

TEST(DataInfoQueued, CrossesThreadsAsACopyWithTheSameBuffers) {
    QThread thread;
    Receiver receiver;
    // The receiver now lives in another thread than the sender, so the automatic connection made
    // next is queued: emitting posts an event with a copy of the job instead of calling Take
    // directly.
    receiver.moveToThread(&thread);
    Sender sender;
    QObject::connect(&sender, &Sender::Send, &receiver, &Receiver::Take);
    thread.start();

    uint8_t boot[3] = {1, 2, 3};
    uint8_t firmware[5] = {4, 5, 6, 7, 8};
    data_info job;
    std::memset(&job, 0, sizeof job);
    job.count = 2;
    job.unit = 1;
    job.segments[0] = {boot, 3, 1, 0, 1};
    job.segments[1] = {firmware, 5, 2, 0x8000, 1};
    job.device = reinterpret_cast<XuDevice*>(0x1234);
    job.node = 4;
    job.verify = 1;
    job.reset = 0;

    emit sender.Send(job);
    job.count = 0;  // the event carries its own copy
    // qWaitFor spins the test thread's event loop for up to 5000 ms until the slot has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiver.arrived.load(); }, 5000));
    // The thread is stopped and joined before received is read, so nothing still writes it.
    thread.quit();
    thread.wait();

    const data_info& got = receiver.received;
    EXPECT_NE(receiver.thread, QThread::currentThreadId());
    EXPECT_EQ(got.count, 2);
    EXPECT_EQ(got.unit, 1u);
    // Pointers, not contents, are compared: the copy is shallow and still refers to the sender's
    // buffers.
    EXPECT_EQ(got.segments[0].buffer, boot);
    EXPECT_EQ(got.segments[0].length, 3);
    EXPECT_EQ(got.segments[0].kind, 1);
    EXPECT_EQ(got.segments[1].buffer, firmware);
    EXPECT_EQ(got.segments[1].address, 0x8000);
    EXPECT_EQ(got.segments[1].kind, 2);
    EXPECT_EQ(got.device, reinterpret_cast<XuDevice*>(0x1234));
    EXPECT_EQ(got.node, 4u);
    EXPECT_EQ(got.verify, 1);
    EXPECT_EQ(got.reset, 0);
}

#include "data_info_queued_test.moc"
