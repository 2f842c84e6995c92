// The station window's words for its rows and tally, decided from the core's typed values, and
// names from outside made harmless to show. The one place the window words an outcome.
#pragma once

#include "ui/station/StationRow.h"

#include <QColor>
#include <QString>

// The name with every control, format or direction character (and the replacement for a byte
// that was no UTF-8) shown as "\u{XXXX}", so that a device name cannot hide or reorder the text
// beside it; cut to a readable length.
QString DisplayName(const QString &name);
// The same, never cut: for paths inside messages and notes, which are shown whole.
QString DisplayWhole(const QString &name);

// What the row is doing, or the step it ended at: "检测设备", "更新程序 37.5%", "下载数据";
// "已检测" for a device that was probed and got no job, "打开串口" for a port that would not open.
QString StepText(const TStationRow &row, bool update);
// The result column: empty while it runs; "已完成", "错误：通讯错误", "非本仪器", ...
QString ResultText(const TStationRow &row);
// The result's tooltip: the system's own words (English) beside the Chinese, when there are any.
QString ResultDetail(const TStationRow &row);
// The station window's text for an engine error code, full-width colon and all: its own
// vocabulary, while the progress window of the main program keeps its texts letter for letter.
QString ErrorCodeText(std::int32_t code);
// "11.2 KiB/s"; empty before any progress.
QString RateText(double bytesPerSecond);
// The retries column's tooltip: the retries and, apart, the blocks sent again on purpose.
QString RetriesDetail(const TStationRow &row);
// The row's colour: green when done, red when failed, grey when no instrument (or no job);
// invalid (the table's own) while it runs.
QColor RowColour(qx715::TSlotOutcome outcome);

// "成功 3   失败 1   非本仪器 1   进行中 2   每小时 412" ("每小时 -" in the first minute).
QString TallyText(const TStationCount &count);
// "日志：2 行未写入" while the log cannot take its rows; empty while it can.
QString LogHealthText(const TStationCount &count);
// "等待文件夹 /dev/serial/by-id 出现" while the watched folder is missing; empty while it is there.
QString FolderWaitText(const TStationCount &count);
