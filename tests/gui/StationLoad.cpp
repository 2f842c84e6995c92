// Not a test: measures the station window under load (16 qx715-sim processes at 115200 baud, all
// plugged in at once): the longest gap between repaints of the table, how long a click on 停止
// waits for the GUI thread, and the GUI thread's CPU time over the run.
// Usage: qx715-station-load [INSTRUMENTS [IMAGE-BYTES]], under an X server or offscreen.
#include "StationSupport.h"

#include "ui/station/StationModel.h"
#include "ui/station/StationTable.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

#include <csignal>

namespace {

// CPU time of the calling thread alone, so the difference of two readings has a meaning only if
// both are taken on the same thread. Here both come from handlers on the GUI thread. 1 s and
// 500000000 ns give 1.5.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Watches another object's paint events and keeps the longest time between two of them while
// Counting is set. Paints at 100, 130 and 400 ms make gaps of 30 and 270, so Longest is 270 and
// Paints is 3. Clock must be started before the first counted paint.
class TPaintGaps : public QObject {
public:
    QElapsedTimer Clock;
    qint64 Last = -1;
    qint64 Longest = 0;
    int Paints = 0;
    bool Counting = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && Counting) {
            const qint64 now = Clock.elapsed();
            // The first paint counted has no predecessor; it just sets the point the next gap is
            // measured from.
            if (Last >= 0)
                Longest = std::max(Longest, now - Last);
            Last = now;
            ++Paints;
        }
        // Lets the event go on to the table, which would not be drawn otherwise.
        return false;
    }
};

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 16;
    const int size = argc > 2 ? std::atoi(argv[2]) : 131072;
    TExeDir dir;
    QDir(dir.Path()).mkpath("by-id");
    dir.Write("fw.bin", ToBytes(ValidImage(static_cast<std::uint32_t>(size), 5)));
    std::vector<std::unique_ptr<QProcess>> sims;
    for (int n = 0; n < count; ++n) {
        auto sim = std::make_unique<QProcess>();
        sim->start(QX715_SIM_EXE,
                   {"--paced", "--link", dir.File(QString("by-id/usb-Load_%1-if00-port0").arg(n))});
        sim->waitForStarted();
        sims.push_back(std::move(sim));
    }
    // Waits up to two seconds for the links, so that the station finds all instruments at once.
    // Sleeping is fine here because no window exists yet.
    for (int i = 0; i < 100 && QDir(dir.File("by-id")).entryList(QDir::System).size() < count; ++i)
        QThread::msleep(20);

    TStationStart start;
    start.Choice.File = dir.File("fw.bin");
    start.Choice.BaudText = "115200";
    start.Choice.Log = dir.File("station.csv");
    start.Choice.Trace = dir.File("traces");
    start.Choice.WatchFolder = dir.File("by-id");
    TStationRig rig(start);
    TfrmStation &w = *rig.frmStation;
    rig.Dialogs.Choices = {0}; // 停止 lets the running jobs end
    w.show();
    TPaintGaps gaps;
    gaps.Clock.start();
    // On the viewport, because that is where a scrolling view of Qt gets its paint events.
    w.Table->viewport()->installEventFilter(&gaps);

    // Started when the measuring begins, not here. Both click times are read from it, so they can
    // be subtracted.
    QElapsedTimer wall;
    double cpuAtStart = 0;
    qint64 clickPosted = -1, clickTaken = -1;
    double busySeconds = 0, busyCpu = 0;
    QObject::connect(w.StopButton, &QPushButton::clicked, [&] { clickTaken = wall.elapsed(); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const TStationModel &model = w.Model();
        int running = 0, over = 0;
        for (int r = 0; r < model.rowCount(); ++r) {
            const TStationRow &shown = model.RowAt(r);
            // A row still being probed is pending too but has no job running, so it does not
            // count.
            running += shown.Outcome == qx715::TSlotOutcome::soPending && !shown.Probing;
            over += shown.Outcome != qx715::TSlotOutcome::soPending;
        }
        // The measuring begins when all jobs run at the same time; plugging in and probing are
        // left out of the figures.
        if (!gaps.Counting && running == count) {
            gaps.Counting = true;
            wall.start();
            cpuAtStart = ThreadCpuSeconds();
        }
        // Halfway through, 停止 is clicked as the operator would: through the event queue.
        if (gaps.Counting && clickPosted < 0 && wall.elapsed() > 4000) {
            clickPosted = wall.elapsed();
            const QPoint at = w.StopButton->rect().center();
            const QPointF global = w.StopButton->mapToGlobal(at);
            // The queue takes ownership of posted events and deletes them, hence new without
            // delete. Press and release are delivered in this order, after whatever the GUI thread
            // already has to do, and that delay is what is measured.
            QCoreApplication::postEvent(w.StopButton,
                                        new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                        Qt::LeftButton, Qt::LeftButton, {}));
            QCoreApplication::postEvent(w.StopButton,
                                        new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                        Qt::LeftButton, Qt::NoButton, {}));
        }
        // Whichever sees the end first, this check or StationStopped, takes the figures and clears
        // Counting, which keeps the other from taking them again.
        if (gaps.Counting && busySeconds == 0 && running == 0 && over == count) {
            busySeconds = wall.elapsed() / 1000.0;
            busyCpu = ThreadCpuSeconds() - cpuAtStart;
            gaps.Counting = false;
        }
    });
    poll.start(20);
    QObject::connect(&w, &TfrmStation::StationStopped, [&] {
        // The last rows and the end come in one batch, before the poll sees them.
        if (gaps.Counting) {
            busySeconds = wall.elapsed() / 1000.0;
            busyCpu = ThreadCpuSeconds() - cpuAtStart;
            gaps.Counting = false;
        }
        application.quit();
    });
    // Runs once the event loop does, so the start button's work happens under the same conditions
    // as a real click.
    QTimer::singleShot(0, &w, &TfrmStation::StartButtonClick);
    // Gives up after three minutes. The figures are still printed, and unfinished jobs make the
    // exit status 1.
    QTimer::singleShot(180000, &application, &QCoreApplication::quit);
    application.exec();
    // The process number is tested because kill with 0 would signal this program's whole process
    // group. All simulators are signalled before the first is waited for, so they end side by
    // side.
    for (auto &sim : sims)
        if (sim->state() == QProcess::Running && sim->processId() > 0)
            ::kill(static_cast<pid_t>(sim->processId()), SIGINT);
    for (auto &sim : sims)
        sim->waitForFinished(5000);

    // Successes alone, while the poll's count of ended jobs takes in failures too.
    int done = 0;
    for (int r = 0; r < w.Model().rowCount(); ++r)
        done += w.Model().RowAt(r).Outcome == qx715::TSlotOutcome::soOk;
    std::printf("instruments %d, image %d bytes, done %d\n", count, size, done);
    std::printf("all running to all ended: %.1f s\n", busySeconds);
    std::printf("GUI thread CPU: %.2f s, %.1f %% of one core\n", busyCpu,
                busySeconds > 0 ? 100.0 * busyCpu / busySeconds : 0.0);
    std::printf("table repaints: %d, longest gap %lld ms\n", gaps.Paints,
                static_cast<long long>(gaps.Longest));
    // A click posted at 4012 ms and taken at 4015 ms prints 3.
    std::printf("停止 click waited %lld ms for the GUI thread\n",
                static_cast<long long>(clickTaken - clickPosted));
    return done == count ? 0 : 1;
}
