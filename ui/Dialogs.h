// The modal dialogs the windows open, behind one interface so that tests can answer them.
#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// What the program update's file dialog (OpenDialog2) is opened with.
struct TOpenDialogSetup {
    QString Title;
    QString Filter;     // Qt's filter syntax: "description (patterns)"
    QString DefaultExt; // added when the operator types a name without one
};

class TDialogs {
public:
    virtual ~TDialogs() = default;
    // An error box: the caption, the error icon and an OK button alone.
    virtual void ErrorBox(QWidget *owner, const QString &caption, const QString &text) = 0;
    // False when the operator cancels; otherwise fileName holds the chosen file.
    virtual bool OpenFile(QWidget *owner, const TOpenDialogSetup &setup, QString &fileName) = 0;
};

// The real thing: QMessageBox and QFileDialog. The file dialog keeps its folder between uses.
class TQtDialogs : public TDialogs {
public:
    void ErrorBox(QWidget *owner, const QString &caption, const QString &text) override;
    bool OpenFile(QWidget *owner, const TOpenDialogSetup &setup, QString &fileName) override;
    static void SetUpFileDialog(QFileDialog &dialog, const TOpenDialogSetup &setup);

private:
    QString FLastFolder;
};
