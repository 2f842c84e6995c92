// The station window's words: each row's step and result, the rate, the tally, and names from
// outside made harmless to show.
#pragma once

#include "ui/station/StationRow.h"

#include <QColor>
#include <QString>

// The name with every control, format or direction character (and the replacement for a byte
// that was no UTF-8) shown as "\u{XXXX}", so that a device name cannot hide or reorder the text
// beside it; cut to a readable length.
QString DisplayName(const QString &name);

// What the row is doing: "检测设备", "更新程序 37.5%", "下载数据 37.5%", or its end.
QString StepText(const TStationRow &row, bool update);
// The result column: empty while it runs; "已完成", "错误：通讯错误", "非本仪器", ...
QString ResultText(const TStationRow &row);
// "11.2 KiB/s"; empty before any progress.
QString RateText(double bytesPerSecond);
// The row's colour: green when done, red when failed, grey when no instrument (or no job);
// invalid (the table's own) while it runs.
QColor RowColour(TRowOutcome outcome);

// "成功 3   失败 1   非本仪器 1   进行中 2   每小时 412" ("每小时 -" in the first minute).
QString TallyText(const TStationCount &count);
// "日志：2 行未写入" while the log cannot take its rows; empty while it can.
QString LogHealthText(const TStationCount &count);
