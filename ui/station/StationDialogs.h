// The station window's modal dialogs, behind one interface so that tests can answer them.
#pragma once

#include "ui/Dialogs.h"

#include <QString>
#include <QStringList>

class QWidget;

class TStationDialogs : public TDialogs {
public:
    // A question with 是 and 否; true for 是.
    virtual bool Confirm(QWidget *owner, const QString &caption, const QString &text) = 0;
    // A question with a button for each of choices, the last one the escape; the index chosen.
    virtual int Choose(QWidget *owner, const QString &caption, const QString &text,
                       const QStringList &choices) = 0;
    // False when the operator cancels; otherwise folder or fileName holds the choice.
    virtual bool ChooseFolder(QWidget *owner, const QString &title, QString &folder) = 0;
    virtual bool ChooseLogFile(QWidget *owner, const QString &title, QString &fileName) = 0;
    // A password typed in a hidden field; false when the operator cancels.
    virtual bool AskPassword(QWidget *owner, const QString &caption, const QString &text,
                             QString &password) = 0;
};

// The real thing: QMessageBox, QFileDialog and QInputDialog.
class TQtStationDialogs : public TStationDialogs {
public:
    void ErrorBox(QWidget *owner, const QString &caption, const QString &text) override;
    bool OpenFile(QWidget *owner, const TOpenDialogSetup &setup, QString &fileName) override;
    bool Confirm(QWidget *owner, const QString &caption, const QString &text) override;
    int Choose(QWidget *owner, const QString &caption, const QString &text,
               const QStringList &choices) override;
    bool ChooseFolder(QWidget *owner, const QString &title, QString &folder) override;
    bool ChooseLogFile(QWidget *owner, const QString &title, QString &fileName) override;
    bool AskPassword(QWidget *owner, const QString &caption, const QString &text,
                     QString &password) override;

private:
    TQtDialogs FDialogs;
};
