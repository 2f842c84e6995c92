// The main window's two commands: program update and project data download.
#include "ui/UniMain.h"

#include "link/engine/CommThread.h"
#include "link/protocol/LinkRate.h"
#include "link/protocol/ProgramImage.h"
#include "link/transport/LinkSettings.h"
#include "link/transport/SerialRateCheck.h"
#include "ui/CommBridge.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

namespace {

const char *const LINES_FILE = "lines.bin";

} // namespace

QString TfrmMain::UpdateStatusText(const QString &fileName, std::uint64_t size) {
    // kept letter for letter, as operators know it
    return "更新程序文件:" + fileName +
           QString::asprintf(" 文件大小:%d,%3.3d字节", static_cast<int>(size / 1000),
                             static_cast<int>(size % 1000));
}

void TfrmMain::ShowError(const QString &text) {
    FDialogs.ErrorBox(this, windowTitle(), text);
}

bool TfrmMain::RefuseUnworkableRate() {
    // A stored rate at which a block and its answer cannot cross the line within one answer
    // wait, or that no serial port here can be set to, would only fail; UDP has no rate.
    const qx715::TLinkSettings link{FPortName.toStdString(), FBaudRate, {}, 0};
    if (link.IsUdp())
        return false;
    const qx715::TSerialRateCheck check = qx715::CheckSerialRate(FBaudRate);
    switch (check.Verdict) {
    case qx715::TRateVerdict::rvWorks:
        return false;
    case qx715::TRateVerdict::rvTooSlow:
        ShowError(QString("波特率%1无法用于通讯。\n请选择波特率（最低%2）。")
                      .arg(FBaudRate)
                      .arg(qx715::LOWEST_STANDARD_WORKING_BAUD));
        return true;
    case qx715::TRateVerdict::rvPortCannotSet:
        ShowError(
            QString("波特率%1无法用于通讯：串口不支持该波特率。\n请选择波特率。").arg(FBaudRate));
        return true;
    }
    return true;
}

void TfrmMain::actUpdateExecute() {
    if (RefuseUnworkableRate())
        return;
    OpenDialog2.Title = "选择要下载的程序";
    OpenDialog2.Filter = "程序二进制文件(*.BIN)";
    OpenDialog2.DefaultExt = "BIN";
    QString fileName;
    if (!FDialogs.OpenFile(this, OpenDialog2, fileName))
        return;

    // The size and the length field settle a wrong file before it is read whole: a huge one
    // would hold the window for seconds.
    {
        QFile file(fileName);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray head = file.read(8);
            const qx715::TImageCheck early = qx715::CheckImageHead(
                reinterpret_cast<const std::uint8_t *>(head.constData()),
                static_cast<std::size_t>(head.size()), static_cast<std::uint64_t>(file.size()));
            if (early != qx715::TImageCheck::icOk) {
                ShowError(QString::fromUtf8(qx715::ImageCheckMessage(early)));
                return;
            }
        }
    }
    qx715::TMemoryStream image;
    try {
        image.LoadFromFile(QFile::encodeName(fileName).toStdString());
    } catch (const std::exception &e) {
        // The cause stays in the engine's words on the second line.
        ShowError("无法读取程序文件" + QFileInfo(fileName).fileName() + "\n" +
                  QString::fromStdString(e.what()));
        return;
    }
    const qx715::TImageCheck check =
        qx715::CheckProgramImage(image.Bytes().data(), image.Bytes().size());
    if (check != qx715::TImageCheck::icOk) {
        ShowError(QString::fromUtf8(qx715::ImageCheckMessage(check)));
        return;
    }

    if (!PortChosen())
        return;
    StatusPanel(0)->setText(
        UpdateStatusText(QFileInfo(fileName).fileName(), static_cast<std::uint64_t>(image.Size())));
    qx715::TJobRequest request;
    request.Job = qx715::JOB_UPDATE_PROGRAM;
    request.Image = image.Bytes();
    RunJob(std::move(request), "更新程序");
    StatusPanel(0)->clear();
}

void TfrmMain::Button3Click() {
    if (RefuseUnworkableRate())
        return;
    const QString path = FExeDir + LINES_FILE;
    if (!QFileInfo(path).isFile()) {
        ShowError("未找到项目曲线数据文件lines.bin");
        return;
    }
    if (!PortChosen())
        return;
    qx715::TJobRequest request;
    request.Job = qx715::JOB_DOWNLOAD_FILES;
    request.Entries = {{QFile::encodeName(path).toStdString(), "下载项目曲线数据",
                        qx715::DEFAULT_DOWNLOAD_COMMAND, qx715::DEFAULT_DOWNLOAD_BASE}};
    const int outcome = RunJob(std::move(request), "下载项目曲线数据");
    // Only a download the window saw complete; a failed, cancelled or abandoned one keeps the
    // operator's data.
    if (outcome == mrOk)
        QFile::remove(path);
    StatusPanel(0)->clear();
}

void TfrmMain::WaitUntilEngineIdle() {
    // After a close request the previous job may still be winding down. Its end, if it comes,
    // belongs to a window already closed, so the engine abandons it here.
    if (!CommEngine->Busy())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CommEngine->WaitIdle();
    QApplication::restoreOverrideCursor();
}

int TfrmMain::RunJob(qx715::TJobRequest request, const QString &caption) {
    request.Settings = {FPortName.toStdString(), FBaudRate, FNetHost.toStdString(), FNetPort};
    request.TracePath = QFile::encodeName(FExeDir + "debug.log").toStdString();
    WaitUntilEngineIdle();
    // From here on a message of an earlier job is dropped, also one already queued, so that
    // it cannot show as this showing's result.
    FBridge->BeginJob();
    CommEngine->StartJob(std::move(request));
    frmProgress->setWindowTitle(caption);
    // The modal result says how the window was closed, not how the job ended.
    frmProgress->ShowModal();
    return frmProgress->Button1ModalResult();
}
