// The station window's options through QCommandLineParser.
#include "ui/station/StationOptions.h"

#include <QCommandLineParser>

TStationStart ParseStationOptions(const QStringList &arguments, const TStationChoice &saved) {
    TStationStart start;
    start.Choice = saved;
    QCommandLineParser parser;
    parser.setApplicationDescription("食品安全检测仪 - 生产：每台接入的仪器都会被检测并更新。");
    const QCommandLineOption help({"h", "help"}, "显示此帮助。");
    const QCommandLineOption update("update", "更新程序：程序文件 IMAGE (*.bin)。", "IMAGE");
    const QCommandLineOption download("download", "项目下载：数据文件 FILE。", "FILE");
    const QCommandLineOption watch("watch", "监视此文件夹中的串口（默认 /dev/serial/by-id）。",
                                   "FOLDER");
    const QCommandLineOption port("port", "固定端口（可多次给出），反复检测。", "PORT");
    const QCommandLineOption baud("baud", "波特率。", "RATE");
    const QCommandLineOption station("station", "工位名称，写入日志。", "NAME");
    const QCommandLineOption log("log", "日志文件（.csv 或 .jsonl）。", "FILE");
    const QCommandLineOption trace("trace", "通讯记录文件夹。", "DIR");
    const QCommandLineOption db("db", "数据库：ODBC 数据源名称，或不含密码的连接字符串。",
                                "CONNECTION");
    const QCommandLineOption startNow("start", "窗口打开后立即开始。");
    const QCommandLineOption lock("lock", "锁定设置，本次运行中不能解锁。");
    parser.addOptions(
        {help, update, download, watch, port, baud, station, log, db, trace, startNow, lock});
    start.HelpText = parser.helpText();
    if (!parser.parse(arguments)) {
        start.Problem = parser.errorText();
        return start;
    }
    if (parser.isSet(help)) {
        start.Help = true;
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
    TStationChoice &choice = start.Choice;
    if (parser.isSet(update)) {
        choice.Job = TStationJob::sjUpdate;
        choice.File = parser.value(update);
    } else if (parser.isSet(download)) {
        choice.Job = TStationJob::sjDownload;
        choice.File = parser.value(download);
    }
    if (parser.isSet(watch)) {
        choice.Ports = TStationPorts::spWatched;
        choice.WatchFolder = parser.value(watch);
    } else if (parser.isSet(port)) {
        choice.Ports = TStationPorts::spFixed;
        choice.FixedPorts = parser.values(port);
    }
    if (parser.isSet(baud))
        choice.BaudText = parser.value(baud);
    if (parser.isSet(station))
        choice.Station = parser.value(station);
    if (parser.isSet(log))
        choice.Log = parser.value(log);
    if (parser.isSet(trace))
        choice.Trace = parser.value(trace);
    if (parser.isSet(db))
        choice.Db = parser.value(db);
    start.Start = parser.isSet(startNow);
    start.Lock = parser.isSet(lock);
    return start;
}
