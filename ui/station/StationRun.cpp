// The changes between two runs of the station window, in the log's words and the operator's.
#include "ui/station/StationRun.h"

#include <QStringList>

#include <string>
#include <vector>

namespace {

struct TChangeWords {
    TRunChange Change;
    const char *Log;
    const char *Update;   // for the program image
    const char *Download; // for the data file
};

const TChangeWords CHANGE_WORDS[] = {
    {rcJob, "the job", "作业（更新程序 / 下载数据）", "作业（更新程序 / 下载数据）"},
    {rcFile, "the file", "程序文件", "数据文件"},
    {rcFileContent, "the file's content", "程序文件的内容", "数据文件的内容"},
    {rcRate, "the rate", "波特率", "波特率"},
    {rcPorts, "the ports", "端口", "端口"},
    {rcRecord, "the record settings", "日志或通讯记录设置", "日志或通讯记录设置"},
};

} // namespace

unsigned RunChanges(const TStationRunKey &before, const TStationRunKey &now) {
    const TStationChoice &a = before.Choice;
    const TStationChoice &b = now.Choice;
    unsigned changes = rcNone;
    if (a.Job != b.Job)
        changes |= rcJob;
    if (a.File != b.File)
        changes |= rcFile;
    else if (before.Sha256 != now.Sha256)
        changes |= rcFileContent;
    if (a.BaudText.trimmed() != b.BaudText.trimmed())
        changes |= rcRate;
    const bool fixed = b.Ports == TStationPorts::spFixed;
    if (a.Ports != b.Ports ||
        (fixed ? a.FixedPorts != b.FixedPorts : a.WatchFolder != b.WatchFolder))
        changes |= rcPorts;
    if (a.Log != b.Log || a.Station != b.Station || a.Trace != b.Trace)
        changes |= rcRecord;
    return changes;
}

std::string RunChangeLogText(unsigned changes) {
    std::vector<std::string> words;
    for (const TChangeWords &w : CHANGE_WORDS)
        if (changes & w.Change)
            words.emplace_back(w.Log);
    if (words.empty())
        return {};
    std::string text = "a new run: ";
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            text += i + 1 == words.size() ? " and " : ", ";
        text += words[i];
    }
    return text + " changed";
}

QString RunChangeText(unsigned changes, bool update) {
    QStringList words;
    for (const TChangeWords &w : CHANGE_WORDS)
        if (changes & w.Change)
            words << QString::fromUtf8(update ? w.Update : w.Download);
    return words.join("、") + "已更改";
}

QString NewRunQuestion(unsigned changes, bool update, int attached) {
    return QString("%1，将开始新的一轮。\n\n仍接着的 %2 台仪器将在新的一轮中重新%3。"
                   "不想重新%3的仪器，请先拔下。\n\n确定开始新的一轮吗？")
        .arg(RunChangeText(changes, update))
        .arg(attached)
        .arg(update ? "更新程序" : "下载数据");
}

QString NewRunNote(unsigned changes, bool update, int run) {
    return QString("第 %1 轮开始：%2。").arg(run).arg(RunChangeText(changes, update));
}
