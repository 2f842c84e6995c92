// The station window's dialogs through Qt.
#include "ui/station/StationDialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

void TQtStationDialogs::ErrorBox(QWidget *owner, const QString &caption, const QString &text) {
    FDialogs.ErrorBox(owner, caption, text);
}

bool TQtStationDialogs::OpenFile(QWidget *owner, const TOpenDialogSetup &setup, QString &fileName) {
    return FDialogs.OpenFile(owner, setup, fileName);
}

bool TQtStationDialogs::Confirm(QWidget *owner, const QString &caption, const QString &text) {
    return QMessageBox::question(owner, caption, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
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
    if (!ok)
        return false;
    password = typed;
    return true;
}
