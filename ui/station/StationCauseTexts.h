// The station window's Chinese words for causes: why an instrument got no job, what the system
// said underneath, why the station cannot start, and the station's warnings. Decided from typed
// values only; the system's English may follow in a tooltip, never in the text.
#pragma once

#include "station/SetupProblem.h"
#include "station/StationWarning.h"
#include "station/rules/StationOutcome.h"

#include <QString>

#include <system_error>

// What a system error means for the thing it concerns.
enum class TCauseSubject {
    csReadFile,  // a file read: the program image, the data file
    csWriteFile, // a file written: the log, a trace
    csFolder,    // a folder made or written in
    csPort,      // a serial port opened
};

// "文件不存在", "没有写入权限", "磁盘已满", "端口被占用", ...; "系统错误 13" for one not named.
QString CauseText(const std::error_code &cause, TCauseSubject subject);
// Why a port would not open: the system's error, or a link to a file or folder.
QString PortCauseText(const std::error_code &cause, bool notSerial);
// "已达到 --max 数量", "日志无法写入", "工位已停止".
QString HoldText(qx715::THoldReason reason);

// The problem in the operator's words, for a message box. update: the job is a program update
// (its file is the 程序文件), else a download (数据文件).
QString SetupProblemText(const qx715::TSetupProblem &problem, bool update);
// A line of 提示.
QString WarningText(const qx715::TStationWarning &warning);
