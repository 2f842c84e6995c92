// The drop-down list and the radio group.
#include "ui/Controls.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>
#include <QStyledItemDelegate>

namespace {

class TFixedHeightDelegate : public QStyledItemDelegate {
public:
    TFixedHeightDelegate(int height, QObject *parent)
        : QStyledItemDelegate(parent), FHeight(height) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), FHeight};
    }

private:
    int FHeight;
};

} // namespace

TDropDownList::TDropDownList(QWidget *parent) : QComboBox(parent) {
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
}

void TDropDownList::SetItemHeight(int height) {
    view()->setItemDelegate(new TFixedHeightDelegate(height, this));
}

void TDropDownList::showPopup() {
    emit DropDown();
    // The open list may be wider than the box, so that device paths can be read whole.
    view()->setMinimumWidth(view()->sizeHintForColumn(0) + 2 * view()->frameWidth());
    QComboBox::showPopup();
}

TRadioGroup::TRadioGroup(const QString &caption, const QStringList &items, int columns,
                         QWidget *parent)
    : QGroupBox(caption, parent), FGroup(new QButtonGroup(this)) {
    auto *grid = new QGridLayout(this);
    // Tight margins and equal columns: "115200" has to fit half of a 169-pixel group.
    grid->setContentsMargins(8, 2, 2, 2);
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(0);
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
    // Items fill the columns top to bottom, the first columns getting the extra item.
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], this);
        FGroup->addButton(button, i);
        grid->addWidget(button, i % rows, i / rows);
    }
    connect(FGroup, &QButtonGroup::idClicked, this, [this] { emit Click(); });
}

int TRadioGroup::ItemIndex() const {
    return FGroup->checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
    // An exclusive group cannot uncheck its last checked button.
    FGroup->setExclusive(false);
    for (QAbstractButton *button : FGroup->buttons())
        button->setChecked(FGroup->id(button) == index);
    FGroup->setExclusive(true);
}

QRadioButton *TRadioGroup::Button(int index) const {
    return static_cast<QRadioButton *>(FGroup->button(index));
}

int TRadioGroup::Count() const {
    return static_cast<int>(FGroup->buttons().size());
}
