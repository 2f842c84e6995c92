// The windows' bridge on its own: a job's end holds the worker until the receivers have run on
// the GUI thread, an abandoned end releases it without them, and a stale end is never shown.
#include "ui/CommBridge.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <chrono>
#include <future>
#include <stop_token>
#include <thread>

namespace {

using namespace std::chrono_literals;

// True when the worker's call has returned within the time.
template <class T> bool Returned(std::future<T> &call, std::chrono::milliseconds within) {
    return call.wait_for(within) == std::future_status::ready;
}

} // namespace

class TCommBridgeTest : public QObject {
    Q_OBJECT

private slots:
    // A success waits until the progress window has shown it; a failure is posted and the
    // worker goes on at once. Either way the window gets the end with its code and text.
    void endIsHandedOverAsTheEngineSays_data() {
        QTest::addColumn<bool>("failed");
        QTest::newRow("done holds the worker") << false;
        QTest::newRow("failed is posted") << true;
    }
    void endIsHandedOverAsTheEngineSays() {
        QFETCH(bool, failed);
        TCommBridge bridge;
        std::atomic<bool> received{false};
        QString text;
        std::int32_t code = 0;
        connect(&bridge, &TCommBridge::Done, this, [&] { received = true; });
        connect(&bridge, &TCommBridge::Failed, this,
                [&](std::int32_t, std::int32_t errorCode, const QString &t) {
                    code = errorCode;
                    text = t;
                    received = true;
                });
        std::stop_source never;
        bridge.BeginJob();
        auto call = std::async(std::launch::async, [&] {
            bridge.JobEvent(qx715::TJobStarted{});
            if (failed)
                bridge.JobEvent(
                    qx715::TJobFailed{1, -2, "Device not ack", 0, {}, never.get_token()});
            else
                bridge.JobEvent(qx715::TJobDone{0, never.get_token()});
            return received.load();
        });
        if (failed) {
            // Returns while the GUI thread has run nothing yet.
            const bool wentOn = Returned(call, 2000ms);
            QTRY_VERIFY_WITH_TIMEOUT(Returned(call, 0ms), 5000);
            QVERIFY2(wentOn, "the worker waited for the failure to be shown");
            QVERIFY2(!call.get(), "the failure was shown before the worker went on");
            QTRY_VERIFY_WITH_TIMEOUT(received.load(), 5000);
            QCOMPARE(code, -2);
            QCOMPARE(text, QString("Device not ack"));
        } else {
            QVERIFY(!Returned(call, 200ms));
            QTRY_VERIFY_WITH_TIMEOUT(Returned(call, 0ms), 5000);
            QVERIFY2(call.get(), "the worker was released before the receivers had run");
        }
    }

    void abandonedEndReleasesTheWorkerAndIsNotShownToTheNextJob() {
        TCommBridge bridge;
        int dones = 0;
        connect(&bridge, &TCommBridge::Done, this, [&] { ++dones; });
        std::stop_source abandon;
        bridge.BeginJob();
        auto call = std::async(std::launch::async, [&] {
            bridge.JobEvent(qx715::TJobStarted{});
            bridge.JobEvent(qx715::TJobDone{0, abandon.get_token()});
        });
        // The GUI thread is busy elsewhere (waiting for the engine): it runs no events.
        QVERIFY(!Returned(call, 200ms));
        abandon.request_stop();
        QVERIFY(Returned(call, 2000ms));
        // The next job begins before the stale end's queued call gets its turn.
        bridge.BeginJob();
        QCoreApplication::processEvents();
        QCOMPARE(dones, 0);
    }
};

QTEST_MAIN(TCommBridgeTest)
#include "CommBridgeTest.moc"
