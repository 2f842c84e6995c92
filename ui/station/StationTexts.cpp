// The station window's words, in the window's own vocabulary ("已完成", "错误：通讯错误").
#include "ui/station/StationTexts.h"

#include "ui/UniProgress.h"
#include "ui/station/StationCauseTexts.h"

#include "link/protocol/CommTypes.h"

#include <cmath>

namespace {

// Turns a row's outcome, error code, counters and names into the strings and colours the window
// shows. The functions keep no state: each result follows from the arguments alone, and an empty
// string or invalid colour means there is nothing to show. Step and result are chosen separately
// from the same Outcome, so a new outcome needs a place in StepText, ResultText and RowColour
// alike. Text from outside goes through Shown, which escapes characters that could disturb the
// line.
constexpr int NAME_MAX_CHARS = 120;

bool Hidden(char32_t c) {
    // U+FFFD is tested by value because its Unicode category is an ordinary symbol, which the
    // switch below would let through.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFFFD)
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Format: // direction overrides and isolates, zero-width characters
    case QChar::Other_Control:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// Splits the per mille into whole percent and one decimal without floating point: 375 gives "
// 37.5%". The leading space separates it from the job's name, and without a per mille value
// nothing is appended.
QString PercentOf(const TStationRow &row) {
    const auto perMille = TfrmProgress::PerMille(static_cast<std::int32_t>(row.Done),
                                                 static_cast<std::int32_t>(row.Total));
    return perMille ? QString(" %1.%2%").arg(*perMille / 10).arg(*perMille % 10) : QString();
}

QString Shown(const QString &name, int maxChars) {
    QString shown;
    for (const char32_t c : name.toUcs4()) {
        if (Hidden(c))
            shown += "\\u{" +
                     QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, '0') +
                     "}";
        else
            shown += QString::fromUcs4(&c, 1);
        // The limit applies to the escaped text, where one hidden character such as U+202E takes
        // eight places; the ellipsis comes on top of it.
        if (maxChars > 0 && shown.size() > maxChars)
            return shown.left(maxChars) + "…";
    }
    return shown;
}

} // namespace

QString DisplayName(const QString &name) {
    return Shown(name, NAME_MAX_CHARS);
}

QString DisplayWhole(const QString &name) {
    return Shown(name, 0);
}

QString StepText(const TStationRow &row, bool update) {
    const QString job = update ? "更新程序" : "下载数据";
    using qx715::TSlotOutcome;
    switch (row.Outcome) {
    case TSlotOutcome::soPending:
        // The percentage belongs to a running job only; finished, failed and cancelled rows fall
        // through to the bare job name at the end.
        return row.Probing ? "检测设备" : job + PercentOf(row);
    case TSlotOutcome::soCannotOpen:
        return "打开串口";
    case TSlotOutcome::soNotInstrument:
    case TSlotOutcome::soNoAnswer:
    case TSlotOutcome::soNotStarted:
        return "已检测";
    case TSlotOutcome::soUnplugged:
        // Pulled during its probe, or during its job.
        return row.TracePath.isEmpty() ? "检测设备" : job;
    case TSlotOutcome::soOk:
    case TSlotOutcome::soFailed:
    case TSlotOutcome::soCancelled:
        break;
    }
    return job;
}

QString ErrorCodeText(std::int32_t code) {
    switch (code) {
    case qx715::ERR_CANCELLED:
        return "错误：已取消";
    case qx715::ERR_COMMUNICATION:
        return "错误：通讯错误";
    case qx715::ERR_START_ISP:
        return "错误：无法下载";
    case qx715::ERR_TEST_DEVICE:
        return "错误：无法识别的设备";
    case qx715::ERR_OPEN_PORT:
        return "错误：无法打开指定串口";
    default:
        return "错误：未知错误";
    }
}

// Words the outcome; where an outcome has several possible causes, the row's other fields choose
// the text. Pending gives an empty string, which keeps the column blank during the work.
QString ResultText(const TStationRow &row) {
    using qx715::TSlotOutcome;
    switch (row.Outcome) {
    case TSlotOutcome::soPending:
        return {};
    case TSlotOutcome::soOk:
        return "已完成";
    case TSlotOutcome::soFailed:
        // The first match wins, from the most specific reason to the least: a refused rate, then
        // an unreadable file, then a port that would not open and has a known cause, and last the
        // bare error code.
        if (row.RefusedBaud > 0)
            return QString("错误：串口不支持波特率 %1").arg(row.RefusedBaud);
        if (row.FileFailed)
            return "错误：无法读取文件（" + CauseText(row.Cause, TCauseSubject::csReadFile) + "）";
        // A port that would not open says why, as a probed one does.
        if (row.ErrorCode == qx715::ERR_OPEN_PORT && (row.Cause || row.NotSerial))
            return ErrorCodeText(row.ErrorCode) + "（" + PortCauseText(row.Cause, row.NotSerial) +
                   "）";
        return ErrorCodeText(row.ErrorCode);
    case TSlotOutcome::soCancelled:
        return "已取消";
    case TSlotOutcome::soUnplugged:
        return "错误：设备已拔出";
    case TSlotOutcome::soNotInstrument:
        return "非本仪器";
    case TSlotOutcome::soNoAnswer:
        return "无应答（非本仪器，或波特率不一致）";
    case TSlotOutcome::soCannotOpen:
        return "错误：无法打开指定串口（" + PortCauseText(row.Cause, row.NotSerial) + "）";
    case TSlotOutcome::soNotStarted:
        return "未开始：" + HoldText(row.Hold);
    }
    return {};
}

QString ResultDetail(const TStationRow &row) {
    const QString result = ResultText(row);
    // A row that ended well shows no ErrorText even if it carries one, so a success never has an
    // error in its tooltip.
    if (row.ErrorText.isEmpty() || row.Outcome == qx715::TSlotOutcome::soOk)
        return result;
    return result + "\n" + DisplayWhole(row.ErrorText);
}

QString RetriesDetail(const TStationRow &row) {
    QString text = QString("重试 %1 次（超时或应答有误之后）").arg(row.Retries);
    if (row.Resends > 0)
        text += QString("\n重发 %1 次：此仪器的应答不标明所答的请求，按规则重发，不是线路问题")
                    .arg(row.Resends);
    return text;
}

QString RateText(double bytesPerSecond) {
    // Written as a negated comparison so that NaN is caught together with zero and negative rates.
    // A rate of 11468.8 bytes per second gives "11.2 KiB/s".
    if (!(bytesPerSecond > 0))
        return {};
    // KiB/s, as the terminal's views show it.
    return QString("%1 KiB/s").arg(bytesPerSecond / 1024.0, 0, 'f', 1);
}

QColor RowColour(qx715::TSlotOutcome outcome) {
    using qx715::TSlotOutcome;
    switch (outcome) {
    case TSlotOutcome::soOk:
        return QColor(0xC8, 0xF0, 0xC8);
    case TSlotOutcome::soFailed:
    case TSlotOutcome::soCancelled:
    case TSlotOutcome::soUnplugged:
    case TSlotOutcome::soCannotOpen:
        return QColor(0xF8, 0xC0, 0xC0);
    case TSlotOutcome::soNotInstrument:
    case TSlotOutcome::soNoAnswer:
    case TSlotOutcome::soNotStarted:
        return QColor(0xD8, 0xD8, 0xD8);
    case TSlotOutcome::soPending:
        break;
    }
    return {};
}

QString TallyText(const TStationCount &count) {
    // A negative PerHour means there is no figure yet and shows as a dash, whereas a real 0 shows
    // as 0; 411.6 is rounded to 412.
    const QString perHour =
        count.PerHour < 0 ? QString("-") : QString::number(std::lround(count.PerHour));
    return QString("成功 %1   失败 %2   非本仪器 %3   进行中 %4   每小时 %5")
        .arg(count.Done)
        .arg(count.Failed)
        .arg(count.NotInstrument)
        .arg(count.Running)
        .arg(perHour);
}

QString LogHealthText(const TStationCount &count) {
    QString text;
    if (count.LogKept > 0)
        text = QString("日志：%1 行未写入，写入之前不开始新的作业").arg(count.LogKept);
    // The line goes on: the rows wait in the log.
    if (count.DbUnsent > 0)
        text += (text.isEmpty() ? "" : "    ") + QString("待上传：%1 行").arg(count.DbUnsent);
    return text;
}

// ShowState relies on the empty result to fall back to its normal running text.
QString FolderWaitText(const TStationCount &count) {
    return count.MissingFolder.isEmpty()
               ? QString()
               : QString("等待文件夹 %1 出现").arg(DisplayWhole(count.MissingFolder));
}
