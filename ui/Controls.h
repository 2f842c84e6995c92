// Two controls the main window needs that Qt lacks as such: a drop-down list that tells when
// it opens, and a radio group addressed by item index (-1: none checked).
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

class TDropDownList : public QComboBox {
    Q_OBJECT
public:
    explicit TDropDownList(QWidget *parent);
    // Height of one entry in the opened list.
    void SetItemHeight(int height);
    void showPopup() override;
signals:
    // Before the list opens, so a handler can refill it.
    void DropDown();
};

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString &caption, const QStringList &items, int columns, QWidget *parent);
    int ItemIndex() const;
    // Checks the item without a Click; -1 checks none.
    void SetItemIndex(int index);
    QRadioButton *Button(int index) const;
    int Count() const;
signals:
    // The operator picked an item.
    void Click();

private:
    QButtonGroup *FGroup;
};
