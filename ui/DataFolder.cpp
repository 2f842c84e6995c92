// The window's data folder: the program folder or the user's, and the QX715.ini it starts from.
#include "ui/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStatusBar>
#include <QTemporaryFile>
#include <QWidget>

namespace {

const char *const INI_FILE = "QX715.ini";

QString WithSlash(const QString &folder) {
    return folder.endsWith('/') ? folder : folder + '/';
}

} // namespace

QString ChooseDataFolder(const QString &programFolder, bool programFolderWritable,
                         const TDataFolderEnv &env, TDataFolderSystem system) {
    if (programFolderWritable)
        return programFolder;
    if (system == TDataFolderSystem::Windows) {
        if (!env.LocalAppData.isEmpty())
            // Written with '/' whatever the system it is read on; Qt takes both on Windows.
            return WithSlash(QString(env.LocalAppData).replace('\\', '/')) + "qx715/";
        return programFolder;
    }
    // A relative XDG_DATA_HOME is to be ignored, as the base-directory rules say.
    if (!env.XdgDataHome.isEmpty() && QDir::isAbsolutePath(env.XdgDataHome))
        return WithSlash(env.XdgDataHome) + "qx715/";
    if (!env.Home.isEmpty())
        return WithSlash(env.Home) + ".local/share/qx715/";
    return programFolder;
}

bool FolderWritable(const QString &folder) {
    if (!QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(WithSlash(folder) + ".qx715-write-test-XXXXXX");
    return probe.open(); // removed when it goes out of scope
}

bool SystemProgramFolder(const QString &folder, TDataFolderSystem system) {
    return system == TDataFolderSystem::Linux && QDir::cleanPath(folder).startsWith("/usr/");
}

QString PrepareDataFolder(const QString &programFolder, bool programFolderWritable,
                          const TDataFolderEnv &env, TDataFolderSystem system) {
    const QString folder = ChooseDataFolder(programFolder, programFolderWritable, env, system);
    if (folder == programFolder)
        return folder;
    QDir().mkpath(folder);
    const QString ini = folder + INI_FILE;
    const QString defaults = programFolder + INI_FILE;
    if (!QFileInfo::exists(ini) && QFileInfo(defaults).isFile() && QFile::copy(defaults, ini))
        // The copy takes the original's permissions, which may not let the user write it.
        QFile::setPermissions(ini, QFile::permissions(ini) | QFile::WriteOwner);
    return folder;
}

QString WindowDataFolder(const QString &programFolder) {
    TDataFolderEnv env;
    env.XdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    env.Home = qEnvironmentVariable("HOME");
    env.LocalAppData = qEnvironmentVariable("LOCALAPPDATA");
#ifdef Q_OS_WIN
    const TDataFolderSystem system = TDataFolderSystem::Windows;
#else
    const TDataFolderSystem system = TDataFolderSystem::Linux;
#endif
    const bool writable =
        !SystemProgramFolder(programFolder, system) && FolderWritable(programFolder);
    return PrepareDataFolder(programFolder, writable, env, system);
}

void ShowDataFolder(QWidget &window, const QString &folder) {
    if (auto *bar = window.findChild<QStatusBar *>())
        bar->setToolTip("设置与记录文件夹（QX715.ini、debug.log、lines.bin）：" +
                        QDir::toNativeSeparators(folder));
}
