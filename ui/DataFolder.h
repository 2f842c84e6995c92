// Where the window keeps QX715.ini, debug.log and lines.bin: the program's own folder while it
// can write there (a copied or portable program, the build folder), otherwise a folder of the
// user's, since an installed program's folder (/usr/bin, Program Files) is not writable.
#pragma once

#include <QString>

class QWidget;

// What the per-user folder is made of; empty when the variable is not set.
struct TDataFolderEnv {
    QString XdgDataHome;  // Linux: $XDG_DATA_HOME
    QString Home;         // Linux: $HOME
    QString LocalAppData; // Windows: %LOCALAPPDATA%
};

enum class TDataFolderSystem { Linux, Windows };

// The folder, ending with "/": programFolder (ending with "/") when it is writable; otherwise
// $XDG_DATA_HOME/qx715/ (an absolute one only), ~/.local/share/qx715/ or %LOCALAPPDATA%/qx715/;
// the program folder again when none of these can be formed.
QString ChooseDataFolder(const QString &programFolder, bool programFolderWritable,
                         const TDataFolderEnv &env, TDataFolderSystem system);

// True when a new file can be created in the folder (the file is removed again).
bool FolderWritable(const QString &folder);

// True for a folder of the system's own programs (under /usr on Linux), which is never the
// place of a user's files even for root, who could write there.
bool SystemProgramFolder(const QString &folder, TDataFolderSystem system);

// The chosen folder, made ready: created when missing, and, when it is not the program folder
// and holds no QX715.ini yet, given a copy of the program folder's as its starting point.
QString PrepareDataFolder(const QString &programFolder, bool programFolderWritable,
                          const TDataFolderEnv &env, TDataFolderSystem system);

// The window's folder for this process: the program folder tested once (a system program
// folder counts as not writable), this environment.
QString WindowDataFolder(const QString &programFolder);

// Shows the folder as the tool tip of the window's status bar.
void ShowDataFolder(QWidget &window, const QString &folder);
