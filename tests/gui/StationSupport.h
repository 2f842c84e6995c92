// What the station window's tests share: scripted dialogs, a window made as the program makes it,
// and slots as the station's core hands them to its view.
#pragma once

#include "GuiSupport.h"
#include "ui/station/StationDialogs.h"
#include "ui/station/StationWindow.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

// The Latin words of text that an operator would have to read as English: what is left after the
// names and paths given (and the product's own terms: SHA-256, .csv, JSON Lines, --max, USB).
QStringList EnglishWords(QString text, const QStringList &names);

// Records every box and question; answers the questions with the scripted answers in order
// (none left: 否), the file dialogs with FileAnswers, the password fields with Passwords (none
// left: 取消).
class TScriptedStationDialogs : public TStationDialogs {
public:
    TScriptedDialogs Files;
    QStringList Questions;
    QList<bool> Answers;
    QStringList PasswordQuestions;
    QStringList Passwords;
    // The buttons chosen, in order; none left: the last, the escape.
    QList<int> Choices;

    const std::vector<TScriptedDialogs::TBox> &Boxes() const { return Files.Boxes; }
    void ErrorBox(QWidget *owner, const QString &caption, const QString &text) override {
        Files.ErrorBox(owner, caption, text);
    }
    bool OpenFile(QWidget *owner, const TOpenDialogSetup &setup, QString &fileName) override {
        return Files.OpenFile(owner, setup, fileName);
    }
    bool Confirm(QWidget *, const QString &, const QString &text) override {
        Questions << text;
        return !Answers.isEmpty() && Answers.takeFirst();
    }
    int Choose(QWidget *, const QString &, const QString &text,
               const QStringList &choices) override {
        Questions << text;
        return !Choices.isEmpty() ? Choices.takeFirst() : static_cast<int>(choices.size() - 1);
    }
    bool ChooseFolder(QWidget *, const QString &, QString &) override { return false; }
    bool ChooseLogFile(QWidget *, const QString &, QString &) override { return false; }
    bool AskPassword(QWidget *, const QString &, const QString &text, QString &password) override {
        PasswordQuestions << text;
        if (Passwords.isEmpty())
            return false;
        password = Passwords.takeFirst();
        return true;
    }
};

// The window over a data folder of its own.
struct TStationRig {
    explicit TStationRig(const TStationStart &start = {});
    // The station sees only these ports, each there from its start and named by its path, on
    // any system: Windows's watcher would list the machine's own (COM1 among them), whatever
    // folder the choice names.
    void WatchOnly(const QStringList &paths = {});
    TExeDir Dir;
    TListPortSource Ports;
    TScriptedStationDialogs Dialogs;
    std::unique_ptr<TfrmStation> frmStation;
    // The table's cell as shown, row 0 the top.
    QString Cell(int row, int column) const;
};
