// The station window's words for causes, problems and warnings.
#include "ui/station/StationCauseTexts.h"

#include "link/protocol/CommTypes.h"
#include "link/protocol/LinkRate.h"
#include "link/protocol/ProgramImage.h"
#include "station/record/FreeLogName.h"
#include "ui/station/StationTexts.h"

#include <QStringList>

namespace {

// Turns error codes, hold reasons, setup problems and station warnings into Chinese text for the
// operator. CauseText is the base: it gives a short phrase without a full stop, which
// SetupProblemText and WarningText set in brackets inside their own sentences, and which
// PortCauseText returns for a port. Names and paths go through Name before they enter a sentence.
// Nothing here keeps state, and the text after each switch answers a value for which no case
// returned.
QString FromUtf8(const std::string &text) {
    return QString::fromStdString(text);
}

// The bytes must be UTF-8, since fromStdString reads them so. A path in another encoding would be
// garbled before DisplayWhole gets it.
QString Name(const std::string &text) {
    return DisplayWhole(FromUtf8(text));
}

} // namespace

// The tests run from top to bottom and the first match wins. Comparing with std::errc goes through
// the code's category, so a native number matches too: on Windows system error 5 (access denied)
// equals permission_denied.
QString CauseText(const std::error_code &cause, TCauseSubject subject) {
    using std::errc;
    const bool port = subject == TCauseSubject::csPort;
    const bool folder = subject == TCauseSubject::csFolder;
    // A zero code equals none of the conditions below and would end as "系统错误 0", so it is answered
    // first.
    if (!cause)
        return "原因不明";
    if (cause == errc::no_such_file_or_directory)
        return port ? "端口不存在" : folder ? "文件夹不存在" : "文件不存在";
    // Only a file that is read gets the reading text. Written files and folders share the last
    // one, as both fail for want of the right to write.
    if (cause == errc::permission_denied || cause == errc::operation_not_permitted)
        return subject == TCauseSubject::csReadFile ? "没有读取权限"
               // Windows refuses a port another program holds so too.
               : port ? "没有使用此端口的权限，或端口被其他程序占用"
                      : "没有写入权限";
    if (cause == errc::no_space_on_device)
        return "磁盘已满";
    if (cause == errc::read_only_file_system)
        return "磁盘只读";
    // Just the port has its own words here; a folder is answered with the file's text.
    if (cause == errc::device_or_resource_busy || cause == errc::resource_unavailable_try_again)
        return port ? "端口被占用" : "文件被占用";
    if (cause == errc::is_a_directory)
        return "这是文件夹，不是文件";
    if (cause == errc::not_a_directory)
        return "路径中有一段是文件，不是文件夹";
    if (cause == errc::filename_too_long)
        return "路径太长";
    if (cause == errc::file_too_large)
        return "文件太大";
    if (cause == errc::no_such_device || cause == errc::no_such_device_or_address)
        return "设备不存在";
    if (cause == errc::io_error)
        return port ? "端口读写错误" : "磁盘读写错误";
    // The number is the category's own, not an errc value, so it can be looked up in the system's
    // list. On Linux ENOTTY, matched by no test above, gives "系统错误 25".
    return QString("系统错误 %1").arg(cause.value());
}

// notSerial outranks the code, which is then not looked at, even if it is set.
QString PortCauseText(const std::error_code &cause, bool notSerial) {
    return notSerial ? QString("不是串口") : CauseText(cause, TCauseSubject::csPort);
}

QString HoldText(qx715::THoldReason reason) {
    switch (reason) {
    case qx715::THoldReason::hrMaxReached:
        return "已达到 --max 数量";
    case qx715::THoldReason::hrLogFailing:
        return "日志无法写入";
    case qx715::THoldReason::hrStopping:
        return "工位已停止";
    // Listed so that the switch covers the no-reason value too. There is no default, so a compiler
    // that warns about switches can point out a reason added later.
    case qx715::THoldReason::hrNone:
        break;
    }
    return "原因不明";
}

// What Subject holds depends on Kind: a path for the file, log and folder kinds, the hash as given
// for spHashMalformed, the rate for the rate kinds. update picks only the noun for the job's file.
QString SetupProblemText(const qx715::TSetupProblem &p, bool update) {
    using qx715::TSetupProblemKind;
    const QString kind = update ? "程序文件" : "数据文件";
    const QString subject = Name(p.Subject);
    // A lambda, so that Cause is put into words just in the cases that show it, each naming the
    // subject that fits.
    const auto because = [&](TCauseSubject of) { return CauseText(p.Cause, of); };
    switch (p.Kind) {
    case TSetupProblemKind::spNoFile:
        return QString("请选择%1。").arg(kind);
    // Both values go into one arg call, which fills the marks in a single pass. With two chained
    // calls a file name containing "%2" would have the next value put into it.
    case TSetupProblemKind::spFileMissing:
        return QString("%1 %2 不存在。").arg(kind, subject);
    case TSetupProblemKind::spFileIsFolder:
        return QString("%1 %2 是文件夹，不是文件。").arg(kind, subject);
    case TSetupProblemKind::spFileNotRegular:
        return QString("%1 %2 不是普通文件。").arg(kind, subject);
    // The figure is 2^31 - 1, the largest signed 32-bit number. It is written into the sentence by
    // hand, so a change of the limit has to be made here as well.
    case TSetupProblemKind::spFileTooLarge:
        return QString("%1 %2 太大：一次作业最多发送 2147483647 字节。").arg(kind, subject);
    // An empty Cause here means that the read came up short without a system error. CauseText
    // would call that "原因不明", so the sentence says it itself.
    case TSetupProblemKind::spFileUnreadable:
        return QString("%1 %2 无法读取（%3）。")
            .arg(kind, subject, p.Cause ? because(TCauseSubject::csReadFile) : "读取不完整");
    case TSetupProblemKind::spImageRefused:
        return QString("程序文件 %1：%2。")
            .arg(subject, QString::fromUtf8(qx715::ImageCheckMessage(p.Image)));
    case TSetupProblemKind::spFileEmpty:
        return QString("%1 %2 是空的，没有可发送的数据。").arg(kind, subject);
    case TSetupProblemKind::spHashMalformed:
        return QString("批准的 SHA-256 %1 无效：应为 64 位十六进制数字。").arg(subject);
    // The hashes skip Name and stand on lines of their own, one under the other, so that the
    // operator can compare them digit by digit.
    case TSetupProblemKind::spHashMismatch:
        return QString(
                   "%1 %2 不是批准的文件，工位不启动。\n批准的 SHA-256：%3\n此文件的 SHA-256：%4")
            .arg(kind, subject, FromUtf8(p.Expected), FromUtf8(p.Actual));
    // One sentence serves both kinds, because it states both demands: a whole number, and one not
    // below the lowest rate that works.
    case TSetupProblemKind::spRateUnusable:
    case TSetupProblemKind::spRateTooSlow:
        return QString("波特率 %1 无法使用：请填写不低于 %2 的整数（每个数据块及其应答须在 %3 "
                       "毫秒内传完）。")
            .arg(subject)
            .arg(qx715::LOWEST_STANDARD_WORKING_BAUD)
            .arg(qx715::RESPONSE_TIMEOUT_MS);
    case TSetupProblemKind::spRatePortCannotSet: {
        QStringList rates;
        // The usable rates are listed in the order the problem gives them; 9600 and 115200 come
        // out as "9600、115200".
        for (const std::int32_t rate : p.Rates)
            rates << QString::number(rate);
        return QString("波特率 %1 无法使用：本机的串口不支持此波特率（可用：%2）。")
            .arg(subject, rates.join("、"));
    }
    case TSetupProblemKind::spNoPorts:
        return "请至少选择一个端口。";
    case TSetupProblemKind::spPortsAndWatch:
        return "监视文件夹时不能同时指定端口。";
    case TSetupProblemKind::spWatchNotFolder:
        return QString("监视的文件夹 %1 不是文件夹。").arg(subject);
    case TSetupProblemKind::spLogFormat:
        return QString(
                   "日志文件 %1：请使用 .csv 文件，或 JSON Lines 格式的 .jsonl / .ndjson 文件。")
            .arg(subject);
    case TSetupProblemKind::spLogNotFile:
        return QString("日志文件 %1 不是普通文件。").arg(subject);
    case TSetupProblemKind::spLogHeader:
        // The file is never rewritten: a new name beside it is the way on.
        return QString("日志文件 %1 的表头与本版本不同，不会改写：请使用新的日志文件，例如 %2。")
            .arg(subject, Name(qx715::FreeLogName(p.Subject)));
    case TSetupProblemKind::spLogUnwritable:
        return QString("日志文件 %1 无法写入（%2）。")
            .arg(subject, because(TCauseSubject::csWriteFile));
    case TSetupProblemKind::spTraceNotFolder:
        return QString("通讯记录文件夹 %1 不是文件夹。").arg(subject);
    case TSetupProblemKind::spTraceUnusable:
        return QString("通讯记录文件夹 %1 无法使用（%2）。")
            .arg(subject, because(TCauseSubject::csFolder));
    }
    // Reached only by a Kind outside the cases above. A new kind needs its own case, or the
    // operator sees just this general text.
    return QString("设置有误：%1").arg(subject);
}

// Subject, Path, Cause and Count are read according to Kind. The port warnings name the port in
// Subject, the log and folder ones their path, while the database ones leave Subject out and take
// Path or Count.
QString WarningText(const qx715::TStationWarning &w) {
    using qx715::TStationWarningKind;
    const QString subject = Name(w.Subject);
    switch (w.Kind) {
    case TStationWarningKind::swSlowPort:
        return QString("%1：串口延迟大，传输会变慢（可把 USB 转串口的延迟计时器设为 1 毫秒）。")
            .arg(subject);
    case TStationWarningKind::swNoEcho:
        return QString("%1：此仪器的应答不标明所答的请求，个别数据块会按规则重发一次（计为重发，"
                       "不是重试）。")
            .arg(subject);
    case TStationWarningKind::swTraceReplaced:
        return QString("%1：通讯记录 %2 同时被另一次运行保存，已被替换。")
            .arg(subject, Name(w.Path));
    case TStationWarningKind::swTraceNotSaved:
        return QString("%1：通讯记录未能保存到 %2。").arg(subject, Name(w.Path));
    case TStationWarningKind::swLogFailing:
        return QString("日志 %1 无法写入（%2）：未写入的行已保留，写入之前不开始新的作业。")
            .arg(subject, CauseText(w.Cause, TCauseSubject::csWriteFile));
    case TStationWarningKind::swLogWritten:
        return QString("日志 %1 已恢复写入，保留的行已写入。").arg(subject);
    case TStationWarningKind::swLogRowsLost:
        return QString("日志 %1：%2 行未能写入。").arg(subject).arg(w.Count);
    case TStationWarningKind::swWatchWaiting:
        return QString("等待文件夹 %1 出现。").arg(subject);
    case TStationWarningKind::swWatchFound:
        return QString("文件夹 %1 已出现。").arg(subject);
    case TStationWarningKind::swWatchFailed:
        return QString("无法监视文件夹 %1（%2）。")
            .arg(subject, CauseText(w.Cause, TCauseSubject::csFolder));
    case TStationWarningKind::swDbAway:
        // The driver's own words go to the note's tooltip.
        return QString("数据库暂不可用：行保存在日志中，恢复后自动上传。");
    case TStationWarningKind::swDbBack:
        return QString("数据库已恢复，还有 %1 行待上传。").arg(w.Count);
    case TStationWarningKind::swDbForeign:
        return QString("日志 %1 中有 %2 行不是本版本的格式，不上传数据库。")
            .arg(Name(w.Path))
            .arg(w.Count);
    case TStationWarningKind::swDbMarkFailed:
        return QString("无法写入 %1：下次启动时日志中的行会重新上传（数据库只保留一次）。")
            .arg(Name(w.Path));
    // Count is a number of seconds here; in the other kinds that show it, it counts rows.
    case TStationWarningKind::swDbNoAnswer:
        return QString("数据库在 %1 秒内没有应答，未确认的行保留在日志中。").arg(w.Count);
    // The count is filled in before the path. Digits cannot bring in a new mark, and no arg call
    // follows the path, so a "%" in it stays as it is.
    case TStationWarningKind::swDbUnsent:
        return QString("%1 行未上传数据库，保留在日志 %2 中，下次启动时上传。")
            .arg(w.Count)
            .arg(Name(w.Path));
    }
    return QString("%1：注意").arg(subject);
}
