// The station window's words, in the window's own vocabulary ("已完成", "错误：通讯错误").
#include "ui/station/StationTexts.h"

#include "ui/UniProgress.h"

#include <cmath>

namespace {

constexpr int NAME_MAX_CHARS = 120;

bool Hidden(char32_t c) {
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

QString PercentOf(const TStationRow &row) {
    const auto perMille = TfrmProgress::PerMille(static_cast<std::int32_t>(row.Done),
                                                 static_cast<std::int32_t>(row.Total));
    return perMille ? QString(" %1.%2%").arg(*perMille / 10).arg(*perMille % 10) : QString();
}

} // namespace

QString DisplayName(const QString &name) {
    QString shown;
    for (const char32_t c : name.toUcs4()) {
        if (Hidden(c))
            shown += "\\u{" +
                     QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, '0') +
                     "}";
        else
            shown += QString::fromUcs4(&c, 1);
        if (shown.size() > NAME_MAX_CHARS)
            return shown.left(NAME_MAX_CHARS) + "…";
    }
    return shown;
}

QString StepText(const TStationRow &row, bool update) {
    switch (row.Outcome) {
    case TRowOutcome::roProbing:
        return "检测设备";
    case TRowOutcome::roRunning:
        return (update ? "更新程序" : "下载数据") + PercentOf(row);
    case TRowOutcome::roDone:
        return "完成";
    case TRowOutcome::roNotInstrument:
    case TRowOutcome::roNoAnswer:
    case TRowOutcome::roOpenFailed:
    case TRowOutcome::roNotStarted:
        return "未开始";
    default:
        return "中止";
    }
}

QString ResultText(const TStationRow &row) {
    switch (row.Outcome) {
    case TRowOutcome::roProbing:
    case TRowOutcome::roRunning:
        return {};
    case TRowOutcome::roDone:
        return "已完成";
    case TRowOutcome::roFailed:
        return TfrmProgress::FailureText(row.ErrorCode, row.ErrorText);
    case TRowOutcome::roCancelled:
        return "用户取消了操作";
    case TRowOutcome::roUnplugged:
        return "错误: 设备已拔出";
    case TRowOutcome::roNotInstrument:
        return "非本仪器";
    case TRowOutcome::roNoAnswer:
        return "无应答（非本仪器，或仍在其他波特率）";
    case TRowOutcome::roOpenFailed:
        return "错误: 无法打开指定串口";
    case TRowOutcome::roNotStarted:
        return row.Hold == THoldReason::hrLogFailing ? "未开始：日志无法写入"
               : row.Hold == THoldReason::hrStopping ? "未开始：工位已停止"
                                                     : "未开始";
    }
    return {};
}

QString RateText(double bytesPerSecond) {
    if (!(bytesPerSecond > 0))
        return {};
    // KiB/s, as the terminal's views show it.
    return QString("%1 KiB/s").arg(bytesPerSecond / 1024.0, 0, 'f', 1);
}

QColor RowColour(TRowOutcome outcome) {
    switch (outcome) {
    case TRowOutcome::roDone:
        return QColor(0xC8, 0xF0, 0xC8);
    case TRowOutcome::roFailed:
    case TRowOutcome::roCancelled:
    case TRowOutcome::roUnplugged:
    case TRowOutcome::roOpenFailed:
        return QColor(0xF8, 0xC0, 0xC0);
    case TRowOutcome::roNotInstrument:
    case TRowOutcome::roNoAnswer:
    case TRowOutcome::roNotStarted:
        return QColor(0xD8, 0xD8, 0xD8);
    default:
        return {};
    }
}

QString TallyText(const TStationCount &count) {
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
    if (count.LogKept == 0)
        return {};
    return QString("日志：%1 行未写入，写入之前不开始新的作业").arg(count.LogKept);
}
