// Paths of the station's settings made absolute, and the relative ones found.
#include "ui/station/StationPaths.h"

#include "ui/station/StationTexts.h"

#include <QDir>

#include <utility>

QString AbsoluteIn(const QString &path, const QString &folder) {
    if (path.isEmpty())
        return path;
    // A path without its drive (\data\x.bin under Windows) is on the folder's drive.
    return QDir::toNativeSeparators(
        QDir::cleanPath(QDir(folder).absoluteFilePath(QDir::fromNativeSeparators(path))));
}

TStationChoice ChoiceAbsoluteIn(TStationChoice choice, const QString &folder) {
    choice.File = AbsoluteIn(choice.File, folder);
    choice.Log = AbsoluteIn(choice.Log, folder);
    choice.Trace = AbsoluteIn(choice.Trace, folder);
    choice.WatchFolder = AbsoluteIn(choice.WatchFolder, folder);
    return choice;
}

QString RelativePathProblem(const TStationChoice &choice) {
    const std::pair<const char *, const QString *> paths[] = {
        {"程序或数据文件", &choice.File},
        {"日志文件", &choice.Log},
        {"通讯记录文件夹", &choice.Trace},
#ifndef Q_OS_WIN
        // Not shown under Windows, where the registry's ports are watched.
        {"监视的文件夹", &choice.WatchFolder},
#endif
    };
    // An empty trace folder would be the start folder, whichever that is.
    if (choice.Trace.isEmpty())
        return "设置中的通讯记录文件夹是空的（即窗口打开时所在的文件夹，每次可能不同）。请在设置中"
               "选择通讯记录文件夹。";
    for (const auto &[setting, path] : paths)
        if (!path->isEmpty() && QDir::isRelativePath(*path))
            return QString(
                       "设置中的%1“%2”不是完整路径，每次打开窗口时所在的文件夹不同，它指向的位置"
                       "也会不同。请在设置中重新选择%1。")
                .arg(QString::fromUtf8(setting), DisplayName(*path));
    return {};
}
