// Message boxes and the file-open dialog.
#include "ui/Dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>

namespace {

// Qt's own file dialog dates its files in the system's locale; the window speaks Chinese
// whatever the system's language, so the dates follow the default locale, as the types do.
class TLocaleDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (files && role == Qt::DisplayRole && index.column() == DATE_COLUMN)
            return QLocale().toString(files->lastModified(mapToSource(index)),
                                      QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }

private:
    static constexpr int DATE_COLUMN = 3; // name, size, type, date modified
};

} // namespace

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
    dialog.setProxyModel(new TLocaleDates(&dialog));
#endif
    dialog.setWindowTitle(setup.Title);
    dialog.setNameFilter(setup.Filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(setup.DefaultExt);
}
