// An INI file through minIni, with what minIni leaves to its caller: a UTF-8 byte-order mark
// (Windows Notepad writes one), a write that must be seen to fail, and a file that is replaced
// whole or not at all.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TIniFile {
public:
    // A write starts from the file as it is now, not as it is by then.
    explicit TIniFile(const QString &path);

    // The value of the key, or defaultValue when the file, the section or the key is missing.
    std::string ReadString(const char *section, const char *key, const char *defaultValue) const;

    // Sets the keys in one section (created, with the file, when missing); every other byte of
    // the file, a byte-order mark included, stays. False when the file could not be written;
    // it is then as it was, and no temporary file is left beside it.
    bool WriteStrings(const char *section,
                      const std::vector<std::pair<std::string, std::string>> &entries);

private:
    bool MakeWorkCopy();
    bool CheckedWrite(const char *section,
                      const std::vector<std::pair<std::string, std::string>> &entries);

    QString FPath;
    bool FExists = false;
    bool FReadable = false;
    bool FMark = false;
    QByteArray FContent; // without the mark
    // minIni reads a copy without the mark and writes only a copy; only a whole, checked
    // result replaces the file. Without a mark it reads the file itself.
    std::unique_ptr<QTemporaryDir> FWorkDir;
    std::string FWorkCopy;
    bool FWorking = false;
};
