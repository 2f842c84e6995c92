// Message boxes and the file-open dialog.
#include "ui/Dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

void TQtDialogs::ErrorBox(QWidget *owner, const QString &caption, const QString &text) {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
    box.exec();
}

bool TQtDialogs::OpenFile(QWidget *owner, const TOpenDialogSetup &setup, QString &fileName) {
    QFileDialog dialog(owner);
    if (!FLastFolder.isEmpty())
        dialog.setDirectory(FLastFolder);
    SetUpFileDialog(dialog, setup);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName = dialog.selectedFiles().constFirst();
    FLastFolder = QFileInfo(fileName).absolutePath();
    return true;
}

void TQtDialogs::SetUpFileDialog(QFileDialog &dialog, const TOpenDialogSetup &setup) {
#ifndef Q_OS_WIN
    // Qt's own dialog matches the filter in any letter case, as Windows does; a desktop
    // theme's native dialog may not, and would then hide FIRMWARE.bin behind *.BIN.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
    dialog.setWindowTitle(setup.Title);
    dialog.setNameFilter(setup.Filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(setup.DefaultExt);
}
