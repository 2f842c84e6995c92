// A status bar panel that keeps its width whatever its text: the whole text is its tool tip
// (unless another was set), and a panel told to may end a text it has to cut with "…".
#pragma once

#include <QLabel>

class TStatusPanel : public QLabel {
    Q_OBJECT
public:
    TStatusPanel(bool elide, QWidget *parent);
    // What the panel draws: the text, or its start and "…" when it does not fit.
    QString ShownText() const;
    // What hovering shows: the tool tip set, or else the whole text.
    QString TipText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool FElide;
};
