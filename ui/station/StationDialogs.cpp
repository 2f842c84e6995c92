// The station window's dialogs through Qt.
#include "ui/station/StationDialogs.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

// Shows the station's modal dialogs with Qt; each call blocks until the operator has answered.
// ErrorBox and OpenFile are passed on to the shared TQtDialogs, the others are built here. The
// folder, log file and password dialogs return false on cancel and then leave the caller's string
// untouched, so it can keep its old value.
void TQtStationDialogs::ErrorBox(QWidget *owner, const QString &caption, const QString &text) {
    FDialogs.ErrorBox(owner, caption, text);
}

bool TQtStationDialogs::OpenFile(QWidget *owner, const TOpenDialogSetup &setup, QString &fileName) {
    return FDialogs.OpenFile(owner, setup, fileName);
}

// No is the default button, so Enter pressed without reading does not confirm. Escape or closing
// the box also counts as No.
bool TQtStationDialogs::Confirm(QWidget *owner, const QString &caption, const QString &text) {
    return QMessageBox::question(owner, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

// The last choice must be the harmless one, as it also answers Escape and closing the box. With no
// choices the result is -1, so callers should pass at least one.
int TQtStationDialogs::Choose(QWidget *owner, const QString &caption, const QString &text,
                              const QStringList &choices) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, owner);
    QList<QAbstractButton *> buttons;
    for (qsizetype i = 0; i < choices.size(); ++i)
        buttons << box.addButton(choices[i], i + 1 == choices.size() ? QMessageBox::RejectRole
                                                                     : QMessageBox::AcceptRole);
    if (!buttons.isEmpty())
        box.setEscapeButton(buttons.back());
    box.exec();
    // Looked up by pointer, because Qt may arrange the buttons by role and platform rather than in
    // the order of choices. Of three choices, a click on the first gives 0; a button not in the
    // list gives 2.
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    return static_cast<int>(chosen < 0 ? choices.size() - 1 : chosen);
}

bool TQtStationDialogs::ChooseFolder(QWidget *owner, const QString &title, QString &folder) {
    const QString chosen = QFileDialog::getExistingDirectory(owner, title, folder);
    if (chosen.isEmpty())
        return false;
    folder = chosen;
    return true;
}

bool TQtStationDialogs::ChooseLogFile(QWidget *owner, const QString &title, QString &fileName) {
    // The log is appended to, so an existing file is no reason to ask.
    const QString chosen = QFileDialog::getSaveFileName(
        owner, title, fileName, "CSV 表格 (*.csv);;JSON Lines (*.jsonl *.ndjson)", nullptr,
        QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty())
        return false;
    fileName = chosen;
    return true;
}

bool TQtStationDialogs::AskPassword(QWidget *owner, const QString &caption, const QString &text,
                                    QString &password) {
    bool ok = false;
    const QString typed =
        QInputDialog::getText(owner, caption, text, QLineEdit::Password, QString(), &ok);
    // Only ok tells a cancel from an empty password, since getText returns an empty string for
    // both.
    if (!ok)
        return false;
    password = typed;
    return true;
}
