// Qt's own texts in Chinese: the buttons of the boxes and dialogs that Qt draws for the window.
#include "ui/Dialogs.h"
#include "ui/QtTexts.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

namespace {

// Opens a modal dialog, and once it is up, takes the texts of its visible buttons and closes it.
QStringList ButtonsOf(const std::function<void()> &open) {
    // open() blocks inside the dialog's own event loop, so the reading is done by a timer that
    // this loop serves. open must therefore show a modal QDialog and return once it is rejected;
    // if it returns without showing one, the list comes back empty.
    QStringList texts;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // A tick may come before the dialog is up; the next one tries again 10 ms later.
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        // Hidden buttons are left out, and the mnemonic mark goes, so "打开(&O)" is taken as
        // "打开(O)".
        for (const QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->isVisible())
                texts << button->text().remove('&');
        // The order of buttons differs between platforms and styles, so rows must list their texts
        // sorted by code unit: 取 (U+53D6) before 打 (U+6253).
        texts.sort();
        // Ends the dialog's event loop, which lets open() below return.
        dialog->reject();
    });
    poll.start(10);
    open();
    return texts;
}

} // namespace

class TTextsTest : public QObject {
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip every test, as none can hold without the texts.
    void initTestCase() { QVERIFY(InstallQtChineseTexts(*QCoreApplication::instance())); }

    void buttons_data() {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("error box") << "error box" << QStringList{"确定"};
        QTest::newRow("file dialog") << "file dialog" << QStringList{"取消", "打开(O)"};
    }

    void buttons() {
        QFETCH(QString, dialog);
        QFETCH(QStringList, texts);
#ifdef Q_OS_WIN
        if (dialog == "file dialog")
            QSKIP("Windows draws its own file dialog, in the system's language");
#endif
        TQtDialogs dialogs;
        QWidget owner;
        owner.show();
        QString fileName;
        const QStringList shown = ButtonsOf([&] {
            if (dialog == "error box")
                dialogs.ErrorBox(&owner, "食品安全检测仪", "程序文件长度错误");
            else
                dialogs.OpenFile(&owner, {"选择要下载的程序", "程序二进制文件(*.BIN)", "BIN"},
                                 fileName);
        });
        QCOMPARE(shown, texts);
    }

    // The file dialog's columns speak the window's language whatever the system's: a date in
    // the Chinese short format and the file's type in Chinese.
    void fileDialogDatesAndTypes() {
#ifdef Q_OS_WIN
        QSKIP("Windows draws its own file dialog, in the system's language");
#endif
        QTemporaryDir folder;
        QFile file(folder.filePath("app.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(300, '\x5A'));
        // Closed first, so that the bytes are written out and the modification time read below is
        // final.
        file.close();
        QFileDialog dialog;
        TQtDialogs::SetUpFileDialog(dialog, {"选择要下载的程序", "程序二进制文件(*.BIN)", "BIN"});
        dialog.setDirectory(folder.path());
        dialog.show();
        // The name Qt gives the list in its own widget dialog; a native dialog has no such child.
        auto *view = dialog.findChild<QTreeView *>("treeView");
        QVERIFY(view);
        QModelIndex name;
        // The file system model fills in from another thread, so the search is repeated until the
        // row appears.
        QTRY_VERIFY((name = Find(view->model(), view->rootIndex(), "app.bin")).isValid());
        // Columns of Qt's file system model: 0 name, 1 size, 2 type, 3 date modified.
        const QString type = name.siblingAtColumn(2).data().toString();
        const QString date = name.siblingAtColumn(3).data().toString();
        const QDateTime modified = QFileInfo(file).lastModified();
        QCOMPARE(
            date,
            QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat));
        // Were the two short formats alike, the comparison above would prove nothing about the
        // language.
        QVERIFY2(date != QLocale(QLocale::English).toString(modified, QLocale::ShortFormat),
                 qPrintable(date));
        QVERIFY2(!type.isEmpty() && type != "unknown", qPrintable(type));
    }

private:
    // Looks only at direct children of parent; the invalid index for "not there" is what keeps the
    // caller retrying.
    static QModelIndex Find(const QAbstractItemModel *model, const QModelIndex &parent,
                            const QString &name) {
        for (int row = 0; row < model->rowCount(parent); ++row)
            if (model->index(row, 0, parent).data().toString() == name)
                return model->index(row, 0, parent);
        return {};
    }
};

// Creates the QApplication that the widgets need and that initTestCase() hands over.
QTEST_MAIN(TTextsTest)
#include "TextsTest.moc"
