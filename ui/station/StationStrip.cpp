// The settings strip's controls and what they hold.
#include "ui/station/StationStrip.h"

#include "ui/PortSource.h"
#include "ui/station/StationBridge.h"
#include "ui/station/StationDialogs.h"
#include "ui/station/StationOptions.h"
#include "ui/station/StationPaths.h"
#include "ui/station/StationTexts.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Builds the settings controls and converts between them and a TStationChoice: SetChoice fills the
// widgets, Choice reads them back. The widgets are the only store, so an edit counts as soon as it
// is in its field, and nothing is validated here. The port list holds each real port name as item
// data beside a display form, and only its ticked entries belong to the choice. File facts are
// worked out from the path field whenever a path is set, picked or finished by hand.
const char *const BAUD_RATES[] = {"9600", "19200", "38400", "57600", "115200"};

QPushButton *ChooseButton(QWidget *parent) {
    auto *button = new QPushButton("选择...", parent);
    // In a dialog an auto-default button takes the Enter key, which would open a chooser while
    // someone is typing in a field.
    button->setAutoDefault(false);
    return button;
}

} // namespace

TFileLine FileLine(const QString &path, const QString &approved) {
    if (path.isEmpty())
        return {"未选择文件", false};
    const TStationFileFacts facts = DescribeStationFile(path, approved);
    if (!facts.Problem.isEmpty())
        return {DisplayName(facts.Name) + "  无法读取：" + DisplayName(facts.Problem), true};
    TFileLine line{QString("%1  %2 字节  SHA-256 %3")
                       .arg(DisplayName(facts.Name),
                            QLocale(QLocale::English).toString(static_cast<qulonglong>(facts.Size)),
                            facts.Sha256.left(12)),
                   false};
    switch (facts.Approval) {
    case TFileApproval::faNotChecked:
        break;
    case TFileApproval::faApproved:
        line.Text += "  是批准的文件";
        break;
    case TFileApproval::faNotApproved:
        line.Text += "  不是批准的文件（批准的 SHA-256 " + Sha256Text(approved).left(12) + "）";
        line.Warn = true;
        break;
    case TFileApproval::faBadHash:
        line.Text += "  批准的 SHA-256 无效（须为 64 位十六进制数字）";
        line.Warn = true;
        break;
    }
    return line;
}

QString StripSummaryText(const TStationChoice &choice) {
    const bool update = choice.Job == TStationJob::sjUpdate;
    QStringList parts;
    parts << QString(update ? "更新程序 " : "项目下载 ") +
                 DisplayName(QFileInfo(choice.File).fileName());
    parts << "波特率 " + choice.BaudText;
    if (!choice.Station.isEmpty())
        parts << "工位 " + DisplayName(choice.Station);
    parts << (choice.Log.isEmpty() ? QString("不记录日志") : "日志 " + DisplayName(choice.Log));
    if (!choice.ApprovedSha256.isEmpty())
        parts << "仅限批准的文件";
    return parts.join("  ·  ");
}

TStationStrip::TStationStrip(TPortSource &ports, TStationDialogs &dialogs, QWidget *parent)
    : QGroupBox("设置", parent), FFull(new QWidget(this)), FPorts(ports), FDialogs(dialogs) {
    auto *outer = new QVBoxLayout(this);
    Summary = new QLabel(this);
    Summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Summary->hide();
    outer->addWidget(FFull);
    outer->addWidget(Summary);
    auto *grid = new QGridLayout(FFull);
    grid->setContentsMargins(0, 0, 0, 0);
    JobCombo = new QComboBox(this);
    JobCombo->addItems({"更新程序", "项目下载"});
    FileEdit = new QLineEdit(this);
    FileButton = ChooseButton(this);
    FileFacts = new QLabel("未选择文件", this);
    FileFacts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    BaudCombo = new QComboBox(this);
    BaudCombo->setEditable(true);
    for (const char *rate : BAUD_RATES)
        BaudCombo->addItem(rate);
    StationEdit = new QLineEdit(this);
    ApprovedEdit = new QLineEdit(this);
    ApprovedEdit->setPlaceholderText("未设置：任何有效的文件都可以");
    ApprovedEdit->setToolTip("只有 SHA-256 与此相同的文件才能开始（64 位十六进制数字）");
    LogEdit = new QLineEdit(this);
    LogEdit->setPlaceholderText("不记录");
    LogButton = ChooseButton(this);
    DbEdit = new QLineEdit(this);
    DbEdit->setPlaceholderText("不上传（ODBC 数据源名称，或不含密码的连接字符串）");
    TraceEdit = new QLineEdit(this);
    TraceButton = ChooseButton(this);

    int row = 0;
    grid->addWidget(new QLabel("任务：", this), row, 0);
    grid->addWidget(JobCombo, row, 1);
    grid->addWidget(FileEdit, row, 2, 1, 3);
    grid->addWidget(FileButton, row, 5);
    ++row;
    grid->addWidget(FileFacts, row, 2, 1, 4);
    ++row;
    grid->addWidget(new QLabel("波特率：", this), row, 0);
    grid->addWidget(BaudCombo, row, 1);
    grid->addWidget(new QLabel("工位：", this), row, 2);
    grid->addWidget(StationEdit, row, 3, 1, 3);
    ++row;
    grid->addWidget(new QLabel("批准的 SHA-256：", this), row, 0);
    grid->addWidget(ApprovedEdit, row, 1, 1, 4);
    ++row;
    grid->addWidget(new QLabel("日志文件：", this), row, 0);
    grid->addWidget(LogEdit, row, 1, 1, 4);
    grid->addWidget(LogButton, row, 5);
    ++row;
    grid->addWidget(new QLabel("数据库：", this), row, 0);
    grid->addWidget(DbEdit, row, 1, 1, 5);
    ++row;
    grid->addWidget(new QLabel("通讯记录文件夹：", this), row, 0);
    grid->addWidget(TraceEdit, row, 1, 1, 4);
    grid->addWidget(TraceButton, row, 5);
    ++row;

    grid->addWidget(new QLabel("端口：", this), row, 0, Qt::AlignTop);
#ifdef Q_OS_WIN
    WatchedRadio = new QRadioButton("监视系统串口（注册表中的串口）", this);
#else
    WatchedRadio = new QRadioButton("监视系统串口，文件夹：", this);
#endif
    WatchEdit = new QLineEdit(this);
    WatchEdit->setPlaceholderText("/dev/serial/by-id");
    FixedRadio = new QRadioButton("固定端口（反复检测）：", this);
    PortList = new QListWidget(this);
    PortList->setMaximumHeight(56);
    RefreshButton = new QPushButton("刷新", this);
    RefreshButton->setAutoDefault(false);
    grid->addWidget(WatchedRadio, row, 1);
    grid->addWidget(WatchEdit, row, 2, 1, 3);
#ifdef Q_OS_WIN
    WatchEdit->hide();
#endif
    ++row;
    grid->addWidget(FixedRadio, row, 1, Qt::AlignTop);
    grid->addWidget(PortList, row, 2, 1, 3);
    grid->addWidget(RefreshButton, row, 5, Qt::AlignTop);
    grid->setColumnStretch(3, 1);
    WatchedRadio->setChecked(true);

    // Disabled (locked, running), a placeholder would read as a value beside the greyed ones;
    // the folded line is read while running, so it keeps the normal colour.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Disabled, QPalette::PlaceholderText,
                     palette.color(QPalette::Disabled, QPalette::Text));
    for (QLineEdit *edit : {ApprovedEdit, LogEdit, WatchEdit})
        edit->setPalette(palette);
    Summary->setStyleSheet("color: palette(window-text);");

    connect(FileButton, &QPushButton::clicked, this, &TStationStrip::FileButtonClick);
    connect(LogButton, &QPushButton::clicked, this, &TStationStrip::LogButtonClick);
    connect(TraceButton, &QPushButton::clicked, this, &TStationStrip::TraceButtonClick);
    connect(FileEdit, &QLineEdit::editingFinished, this, &TStationStrip::FileEditChange);
    for (QLineEdit *edit : {LogEdit, TraceEdit, WatchEdit})
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] { PathEditChange(edit); });
    connect(ApprovedEdit, &QLineEdit::editingFinished, this, &TStationStrip::ApprovedEditChange);
    connect(RefreshButton, &QPushButton::clicked, this, &TStationStrip::RefreshPorts);
    RefreshPorts();
}

TStationChoice TStationStrip::Choice() const {
    TStationChoice choice;
    choice.Job = JobCombo->currentIndex() == 1 ? TStationJob::sjDownload : TStationJob::sjUpdate;
    choice.File = FileEdit->text();
    choice.BaudText = BaudCombo->currentText().trimmed();
    choice.Station = StationEdit->text();
    choice.Log = LogEdit->text();
    choice.Db = DbEdit->text().trimmed();
    choice.Trace = TraceEdit->text();
    choice.Ports = FixedRadio->isChecked() ? TStationPorts::spFixed : TStationPorts::spWatched;
    choice.WatchFolder = WatchEdit->text();
    choice.ApprovedSha256 = ApprovedEdit->text().trimmed();
    for (int i = 0; i < PortList->count(); ++i)
        if (PortList->item(i)->checkState() == Qt::Checked)
            choice.FixedPorts << PortList->item(i)->data(Qt::UserRole).toString();
    return choice;
}

void TStationStrip::SetChoice(const TStationChoice &choice) {
    JobCombo->setCurrentIndex(choice.Job == TStationJob::sjDownload ? 1 : 0);
    FileEdit->setText(choice.File);
    BaudCombo->setCurrentText(choice.BaudText);
    StationEdit->setText(choice.Station);
    LogEdit->setText(choice.Log);
    DbEdit->setText(choice.Db);
    TraceEdit->setText(choice.Trace);
    (choice.Ports == TStationPorts::spFixed ? FixedRadio : WatchedRadio)->setChecked(true);
    WatchEdit->setText(choice.WatchFolder);
    ApprovedEdit->setText(choice.ApprovedSha256);
    PortList->clear();
    for (const QString &port : choice.FixedPorts) {
        auto *item = new QListWidgetItem(DisplayName(port), PortList);
        item->setData(Qt::UserRole, port);
        item->setCheckState(Qt::Checked);
    }
    RefreshPorts();
    ShowFileFacts();
}

// Only adds, and never removes or unticks. With COM3 listed and ticked and the system reporting
// COM3 and COM4, COM3 is skipped and COM4 is appended unticked.
void TStationStrip::RefreshPorts() {
    QStringList present;
    for (int i = 0; i < PortList->count(); ++i)
        present << PortList->item(i)->data(Qt::UserRole).toString();
    for (const QString &port : FPorts.PortNames()) {
        if (present.contains(port))
            continue;
        auto *item = new QListWidgetItem(DisplayName(port), PortList);
        item->setData(Qt::UserRole, port);
        item->setCheckState(Qt::Unchecked);
        // Recording the new name also keeps a port that the source reports twice from being listed
        // twice.
        present << port;
    }
}

void TStationStrip::FileButtonClick() {
    const bool update = JobCombo->currentIndex() == 0;
    TOpenDialogSetup setup;
    setup.Title = update ? "选择程序文件" : "选择数据文件";
    setup.Filter = update ? "程序二进制文件(*.BIN)" : "所有文件(*)";
    setup.DefaultExt = update ? "bin" : "";
    QString file;
    if (!FDialogs.OpenFile(window(), setup, file))
        return;
    FileEdit->setText(QDir::toNativeSeparators(file));
    ShowFileFacts();
}

void TStationStrip::LogButtonClick() {
    QString file = LogEdit->text();
    if (FDialogs.ChooseLogFile(window(), "选择日志文件", file))
        LogEdit->setText(QDir::toNativeSeparators(file));
}

void TStationStrip::TraceButtonClick() {
    QString folder = TraceEdit->text();
    if (FDialogs.ChooseFolder(window(), "选择通讯记录文件夹", folder))
        TraceEdit->setText(QDir::toNativeSeparators(folder));
}

void TStationStrip::FileEditChange() {
    PathEditChange(FileEdit);
    ShowFileFacts();
}

void TStationStrip::PathEditChange(QLineEdit *edit) {
    // The program never changes its folder: the current one is the one it started in.
    const QString absolute = AbsoluteIn(edit->text().trimmed(), QDir::currentPath());
    if (absolute != edit->text())
        edit->setText(absolute);
}

void TStationStrip::ApprovedEditChange() {
    const QString hex = Sha256Text(ApprovedEdit->text());
    if (!hex.isEmpty() && hex != ApprovedEdit->text())
        ApprovedEdit->setText(hex);
    ShowFileFacts();
}

void TStationStrip::ShowFileFacts() {
    const TFileLine line = FileLine(FileEdit->text(), ApprovedEdit->text().trimmed());
    FileFacts->setText(line.Text);
    FileFacts->setStyleSheet(line.Warn ? "color: #C00000; font-weight: bold;" : QString());
}

void TStationStrip::SetFolded(bool folded) {
    if (folded)
        Summary->setText(StripSummaryText(Choice()));
    FFull->setVisible(!folded);
    Summary->setVisible(folded);
}

bool TStationStrip::Folded() const {
    return Summary->isVisibleTo(this);
}
