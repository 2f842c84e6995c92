// Every control's place, size, text and tab order, read off the live windows.
#include "GuiSupport.h"
#include "ui/Controls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTest>

namespace {

// Covers push and radio buttons through their common base. Other kinds of widget give an empty
// string, which is why the combo box, the status bar and the progress bar have "" as the expected
// text in their rows.
QString TextOf(QWidget *w) {
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    if (auto *group = qobject_cast<QGroupBox *>(w))
        return group->title();
    return {};
}

} // namespace

// One pair of windows serves all tests, which run in the order of their declaration. A test that
// changes something has to put it back: the panel texts are cleared and the Tab round ends where
// it began. No job is started here, so the progress window keeps its state from creation.
class TLayoutTest : public QObject {
    Q_OBJECT
    TExeDir FDir;
    // Declared before W together with the dialogs, so both outlive the windows that refer to them
    // when the members are destroyed in reverse order.
    TListPortSource FPorts;
    TScriptedDialogs FDialogs;
    std::unique_ptr<TWindows> W;

    // Any name but "frmMain" gives the progress window. The cast is needed because the two window
    // types have no common type for the conditional operator.
    QWidget *Window(const QString &name) {
        return name == "frmMain" ? static_cast<QWidget *>(W->frmMain.get()) : W->frmProgress;
    }

private slots:
    // Runs once before the first test, unlike init(). The number of names matters:
    // portListItemHeight() counts on two.
    void initTestCase() {
        // Names of the system's kind, so that PORT's default (COM1 on Windows) is among them.
#ifdef Q_OS_WIN
        FPorts.Names = {"COM1", "COM2"};
#else
        FPorts.Names = {"/dev/ttyS0", "/dev/ttyUSB0"};
#endif
        W = std::make_unique<TWindows>(FDir.Path(), FPorts, FDialogs);
        QVERIFY(W->ShowAndActivate());
    }

    // The window column is needed because both windows have a Button1; the row names only keep the
    // two apart in the output. Positions are relative to the window's client area. The status bar,
    // for example, ends at 161 + 19 = 180, the client height in windows_data().
    void controls_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("Label2") << "frmMain"
                                << "Label2" << QRect(26, 16, 63, 14) << "通讯端口:";
        QTest::newRow("ComboName") << "frmMain"
                                   << "ComboName" << QRect(96, 12, 92, 22) << "";
        QTest::newRow("radBaud") << "frmMain"
                                 << "radBaud" << QRect(24, 48, 169, 105) << "波特率";
        QTest::newRow("Button1") << "frmMain"
                                 << "Button1" << QRect(224, 8, 75, 25) << "更新程序";
        QTest::newRow("Button3") << "frmMain"
                                 << "Button3" << QRect(224, 40, 75, 25) << "项目下载";
        QTest::newRow("Button2") << "frmMain"
                                 << "Button2" << QRect(224, 72, 75, 25) << "退出";
        QTest::newRow("StatusBar1") << "frmMain"
                                    << "StatusBar1" << QRect(0, 161, 334, 19) << "";
        // The progress window as created, before its first showing.
        QTest::newRow("Label1") << "frmProgress"
                                << "Label1" << QRect(32, 16, 48, 12) << "已完成：";
        QTest::newRow("ProgressBar1") << "frmProgress"
                                      << "ProgressBar1" << QRect(32, 48, 217, 17) << "";
        QTest::newRow("progress Button1") << "frmProgress"
                                          << "Button1" << QRect(104, 88, 75, 25) << "Button1";
    }

    void controls() {
        QFETCH(QString, window);
        QFETCH(QString, control);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        // findChild() searches all levels below the window, so the parent is checked as well: a
        // control nested in another widget would have a geometry relative to that widget.
        auto *w = Window(window)->findChild<QWidget *>(control);
        QVERIFY(w);
        QCOMPARE(w->parentWidget(), Window(window));
        QCOMPARE(w->geometry(), geometry);
        QCOMPARE(TextOf(w), text);
    }

    void windows_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("clientSize");
        QTest::addColumn<int>("fontPixels");
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("main") << "frmMain"
                              << "食品安全检测仪" << QSize(334, 180) << 14 << true;
        QTest::newRow("progress") << "frmProgress"
                                  << "完成进度" << QSize(279, 130) << 12 << false;
    }

    void windows() {
        QFETCH(QString, window);
        QFETCH(QString, caption);
        QFETCH(QSize, clientSize);
        QFETCH(int, fontPixels);
        QFETCH(bool, closeBox);
        QWidget *w = Window(window);
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(w->size(), clientSize);
        // Equal minimum and maximum sizes are what keeps the operator from resizing the window.
        QCOMPARE(w->minimumSize(), clientSize);
        QCOMPARE(w->maximumSize(), clientSize);
        const Qt::WindowFlags flags = w->windowFlags();
        // With this flag Qt drops its default title bar buttons, so the hints checked below decide
        // what is shown.
        QVERIFY(flags & Qt::CustomizeWindowHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        QCOMPARE(bool(flags & Qt::WindowCloseButtonHint), closeBox);
        QCOMPARE(bool(flags & Qt::WindowSystemMenuHint), closeBox);
        // font() returns the family that was asked for, even when the system lacks it; the glyph
        // check below tells whether the font really in use can show the caption.
        QCOMPARE(w->font().family(), QString("宋体"));
        QCOMPARE(w->font().pixelSize(), fontPixels);
        // The requested family must land on a font that has the Chinese glyphs.
        QFontMetrics metrics(w->font());
        // On failure the message names the family the system actually chose, which QFontInfo
        // reports.
        for (QChar c : caption)
            QVERIFY2(metrics.inFont(c), qPrintable(QFontInfo(w->font()).family()));
    }

    void portListItemHeight() {
        QAbstractItemView *view = W->frmMain->ComboName->view();
        QCOMPARE(W->frmMain->ComboName->count(), 3); // two ports and the network link
        QCOMPARE(view->sizeHintForRow(0), 14);
    }

    void mainWindowPlaceAndIcon() {
        // For a top-level window pos() includes the frame, so this is the outer corner and not
        // that of the client area.
        QCOMPARE(W->frmMain->pos(), QPoint(192, 114));
        QVERIFY(!W->frmMain->windowIcon().isNull());
    }

    // The order of the items matters beyond the looks, because other tests pick a rate by its
    // index: item 3 is 57600. Five items in two columns make three rows, so items 3 and 4 stand
    // beside items 0 and 1.
    void baudItems() {
        TRadioGroup *group = W->frmMain->radBaud;
        QStringList texts;
        for (int i = 0; i < group->Count(); ++i)
            texts << group->Button(i)->text();
        QCOMPARE(texts, QStringList({"9600", "19200", "38400", "57600", "115200"}));
        // Two columns, filled top to bottom: 9600 19200 38400 | 57600 115200.
        QCOMPARE(group->Button(1)->x(), group->Button(0)->x());
        QCOMPARE(group->Button(2)->x(), group->Button(0)->x());
        QVERIFY(group->Button(3)->x() > group->Button(0)->x());
        QCOMPARE(group->Button(3)->y(), group->Button(0)->y());
        QCOMPARE(group->Button(4)->y(), group->Button(1)->y());
    }

    // Needs windows of its own that are never shown, since the shared ones were activated in
    // initTestCase().
    void baudItemZeroUntilFirstActivation() {
        TListPortSource ports;
        TWindows hidden(FDir.Path(), ports, FDialogs);
        QCOMPARE(hidden.frmMain->radBaud->ItemIndex(), 0);
    }

    void statusPanels() {
        QStatusBar *bar = W->frmMain->StatusBar1;
        QLabel *panel0 = W->frmMain->StatusPanel(0);
        QLabel *panel1 = W->frmMain->StatusPanel(1);
        QCOMPARE(panel0->parentWidget(), bar);
        QCOMPARE(panel0->width(), 120);
        QVERIFY(panel1->x() >= panel0->geometry().right());
        // right() is the last pixel inside the rectangle, so a panel that reaches the edge of a
        // 334 pixel bar ends at 333.
        QCOMPARE(panel1->geometry().right(), bar->width() - 1);
        QVERIFY(!bar->isSizeGripEnabled());
    }

    // Long texts keep the panels' widths; panel 0 ends a cut text with "…", both show the
    // whole text on hover.
    void statusPanelTexts() {
        TStatusPanel *panel0 = W->frmMain->StatusPanel(0);
        TStatusPanel *panel1 = W->frmMain->StatusPanel(1);
        const QString file = TfrmMain::UpdateStatusText("firmware-2027-01.bin", 123456);
        const QString status = "DOWNLOAD 下载项目曲线数据 and a good deal more text";
        panel0->setText(file);
        panel1->setText(status);
        // Lets pending layout and paint work run, so that a panel widened by its text would be
        // caught by the next checks.
        QApplication::processEvents();
        QCOMPARE(panel0->width(), 120);
        QCOMPARE(panel1->geometry().right(), W->frmMain->StatusBar1->width() - 1);
        QCOMPARE(panel0->text(), file);
        QVERIFY2(panel0->ShownText().endsWith(QChar(0x2026)), qPrintable(panel0->ShownText()));
        // Without the closing "…" the shown text must be a true beginning of the full one: the cut
        // is at the end and nothing is replaced.
        QVERIFY(file.startsWith(panel0->ShownText().chopped(1)));
        QVERIFY(panel0->fontMetrics().horizontalAdvance(panel0->ShownText()) <=
                panel0->contentsRect().width());
        QCOMPARE(panel0->TipText(), file);
        QCOMPARE(panel1->TipText(), status);
        // A text that fits is shown whole.
        panel0->setText("a.bin");
        QCOMPARE(panel0->ShownText(), QString("a.bin"));
        // Leaves the shared panels empty for the tests that follow; the tip has to go with the
        // text.
        panel0->clear();
        panel1->clear();
        QCOMPARE(panel0->TipText(), QString());
    }

    void tabOrder() {
        TfrmMain *w = W->frmMain.get();
        // The exit button holds the focus when the window first shows.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->Button2));
        QStringList order;
        for (int i = 0; i < 5; ++i) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            // Inside the group the focus sits on a single radio button, so it is reported under
            // the group's name. The whole group counts as one Tab stop, which makes five stops in
            // all.
            QRadioButton *radio = qobject_cast<QRadioButton *>(focus);
            order << (radio ? QString("radBaud") : focus->objectName());
            // Moves the focus on for the next round of the loop. The fifth Tab wraps around, so
            // the last check finds the exit button again.
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QCOMPARE(order, QStringList({"Button2", "ComboName", "radBaud", "Button1", "Button3"}));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(w->Button2));
    }
};

// Makes the application object the widgets need before any test runs; the included .moc file holds
// the meta-object code of the class above.
QTEST_MAIN(TLayoutTest)
#include "LayoutTest.moc"
