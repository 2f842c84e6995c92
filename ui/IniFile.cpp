// minIni edits a private copy of the file; the result replaces the file in one rename.
#include "ui/IniFile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <minIni.h>

namespace {

const QByteArray UTF8_MARK("\xEF\xBB\xBF");

std::string NativePath(const QString &path) {
    return QFile::encodeName(path).toStdString();
}

QByteArray ReadAll(const QString &path, bool &ok) {
    QFile file(path);
    ok = file.open(QIODevice::ReadOnly);
    if (!ok)
        return {};
    QByteArray bytes = file.readAll();
    ok = file.error() == QFileDevice::NoError;
    return bytes;
}

// minIni's own temporary file beside the file it rewrites: the name with its last character
// made a tilde. An earlier version edited QX715.ini in place and could leave it behind.
void RemoveStaleMiniIniTemp(const QString &path) {
    const QString temp = path.chopped(1) + '~';
    if (QFileInfo(temp).isFile())
        QFile::remove(temp);
}

} // namespace

TIniFile::TIniFile(const QString &path) : FPath(path), FWorkCopy(NativePath(path)) {
    const QFileInfo info(path);
    FExists = info.exists() || info.isSymLink();
    if (FExists)
        FContent = ReadAll(path, FReadable);
    FMark = FContent.startsWith(UTF8_MARK);
    if (FMark) {
        FContent.remove(0, UTF8_MARK.size());
        // Without a temporary folder the file is still read, its first line lost to the mark.
        MakeWorkCopy();
    }
}

bool TIniFile::MakeWorkCopy() {
    FWorkDir = std::make_unique<QTemporaryDir>();
    if (!FWorkDir->isValid())
        return false;
    const QString copy = FWorkDir->filePath("work.ini");
    if (FExists && FReadable) {
        QFile out(copy);
        if (!out.open(QIODevice::WriteOnly) || out.write(FContent) != FContent.size() ||
            !out.flush())
            return false;
    }
    FWorkCopy = NativePath(copy);
    FWorking = true;
    return true;
}

std::string TIniFile::ReadString(const char *section, const char *key,
                                 const char *defaultValue) const {
    char buffer[INI_BUFFERSIZE];
    ini_gets(section, key, defaultValue, buffer, static_cast<int>(sizeof buffer),
             FWorkCopy.c_str());
    return buffer;
}

bool TIniFile::WriteStrings(const char *section,
                            const std::vector<std::pair<std::string, std::string>> &entries) {
    const bool ok = CheckedWrite(section, entries);
    RemoveStaleMiniIniTemp(FPath);
    return ok;
}

bool TIniFile::CheckedWrite(const char *section,
                            const std::vector<std::pair<std::string, std::string>> &entries) {
    // A file that is there but cannot be read (a folder, no permission) would lose its content.
    if ((FExists && !FReadable) || (!FWorking && !MakeWorkCopy()))
        return false;
    for (const auto &[key, value] : entries)
        if (ini_puts(section, key.c_str(), value.c_str(), FWorkCopy.c_str()) == 0)
            return false;
    // minIni reports success even when its final rename failed: the values must read back.
    for (const auto &[key, value] : entries)
        if (ReadString(section, key.c_str(), "\n") != value)
            return false;

    bool read = false;
    QByteArray bytes = ReadAll(QFile::decodeName(FWorkCopy.c_str()), read);
    if (!read)
        return false;
    if (FMark)
        bytes.prepend(UTF8_MARK);
    // Replaced in one rename, keeping the file's permissions; a read-only file is refused.
    QSaveFile out(FPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return false;
    bool back = false;
    if (ReadAll(FPath, back) != bytes || !back)
        return false;
    FExists = FReadable = true;
    return true;
}
