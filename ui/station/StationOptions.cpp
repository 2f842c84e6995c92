// The station window's options through QCommandLineParser.
#include "ui/station/StationOptions.h"

#include "ui/station/StationPaths.h"
#include "ui/station/StationSettings.h"

#include <QCommandLineParser>

#include <algorithm>

namespace {

bool HexDigit(QChar c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

} // namespace

QString Sha256Text(const QString &text) {
    const QString hex = text.trimmed().toLower();
    if (hex.size() != 64 || !std::all_of(hex.begin(), hex.end(), HexDigit))
        return {};
    return hex;
}

TStationStart ParseStationOptions(const QStringList &arguments, const TStationChoice &saved,
                                  const QString &startFolder) {
    TStationStart start;
    start.Choice = saved;
    QCommandLineParser parser;
    parser.setApplicationDescription("食品安全检测仪 - 生产：每台接入的仪器都会被检测并更新。");
    const QCommandLineOption help({"h", "help"}, "显示此帮助。");
    const QCommandLineOption update("update", "更新程序：程序文件 IMAGE (*.bin)。", "IMAGE");
    const QCommandLineOption download("download", "项目下载：数据文件 FILE。", "FILE");
    const QCommandLineOption watch("watch", "监视此文件夹中的串口（默认 /dev/serial/by-id）。",
                                   "FOLDER");
    const QCommandLineOption port(
        "port", "固定端口（可多次给出）：适配器一直接着，每 2 秒检测一次，换上的仪器即获得作业。",
        "PORT");
    const QCommandLineOption baud("baud", "波特率。", "RATE");
    const QCommandLineOption station("station", "工位名称，写入日志。", "NAME");
    const QCommandLineOption log("log", "日志文件（.csv 或 .jsonl）。", "FILE");
    const QCommandLineOption trace("trace", "通讯记录文件夹。", "DIR");
    const QCommandLineOption approved(
        "image-sha256", "批准的文件的 SHA-256（64 位十六进制）：文件不符时不开始。", "HEX");
    const QCommandLineOption db("db", "数据库：ODBC 数据源名称，或不含密码的连接字符串。",
                                "CONNECTION");
    const QCommandLineOption startNow("start", "窗口打开后立即开始。");
    const QCommandLineOption lock(
        "lock", "锁定设置；设有解锁密码时凭密码解锁，未设密码时本次运行中不能解锁。");
    const QCommandLineOption version("version", "显示版本。");
    parser.addOptions({help, version, update, download, watch, port, baud, station, log, db, trace,
                       approved, startNow, lock});
    start.HelpText = parser.helpText();
    if (!parser.parse(arguments)) {
        start.Problem = parser.errorText();
        return start;
    }
    if (parser.isSet(help)) {
        start.Help = true;
        return start;
    }
    if (parser.isSet(version)) {
        start.Version = true;
        return start;
    }
    if (!parser.positionalArguments().isEmpty()) {
        start.Problem = "多余的参数：" + parser.positionalArguments().join(' ');
        return start;
    }
    if (parser.isSet(update) && parser.isSet(download)) {
        start.Problem = "--update 与 --download 只能给出一个。";
        return start;
    }
    if (parser.isSet(watch) && parser.isSet(port)) {
        start.Problem = "--watch 与 --port 只能给出一个。";
        return start;
    }
    // The paths given here mean what they meant where the shortcut (or the terminal) started it.
    TStationChoice &choice = start.Choice;
    if (parser.isSet(update)) {
        choice.Job = TStationJob::sjUpdate;
        choice.File = AbsoluteIn(parser.value(update), startFolder);
    } else if (parser.isSet(download)) {
        choice.Job = TStationJob::sjDownload;
        choice.File = AbsoluteIn(parser.value(download), startFolder);
    }
    if (parser.isSet(watch)) {
        choice.Ports = TStationPorts::spWatched;
        choice.WatchFolder = AbsoluteIn(parser.value(watch), startFolder);
    } else if (parser.isSet(port)) {
        choice.Ports = TStationPorts::spFixed;
        choice.FixedPorts = parser.values(port);
    }
    if (parser.isSet(approved)) {
        // An empty one lifts the approval.
        choice.ApprovedSha256 = Sha256Text(parser.value(approved));
        if (choice.ApprovedSha256.isEmpty() && !parser.value(approved).trimmed().isEmpty()) {
            start.Problem = "--image-sha256 须为 64 位十六进制数字：" + parser.value(approved);
            return start;
        }
    }
    if (parser.isSet(baud))
        choice.BaudText = parser.value(baud);
    if (parser.isSet(station))
        choice.Station = parser.value(station);
    if (parser.isSet(log))
        choice.Log = AbsoluteIn(parser.value(log), startFolder);
    if (parser.isSet(trace))
        choice.Trace = AbsoluteIn(parser.value(trace), startFolder);
    if (parser.isSet(db))
        choice.Db = parser.value(db);
    start.Start = parser.isSet(startNow);
    start.Lock = parser.isSet(lock);
    return start;
}

TStationStart StationStartIn(const QString &dataFolder, const QStringList &arguments,
                             const QString &startFolder) {
    const TStationChoice saved =
        ReadStationSettings(dataFolder + STATION_INI_FILE, StationDefaults(dataFolder));
    TStationStart start = ParseStationOptions(arguments, saved, startFolder);
    if (!start.Problem.isEmpty()) {
        // The window still opens, with the saved settings, and starts nothing.
        const QString problem = start.Problem;
        start = {};
        start.Choice = saved;
        start.Problem = problem;
    }
    return start;
}
