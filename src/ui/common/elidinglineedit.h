#pragma once

#include <QLineEdit>

// A name field that, while it is not being edited, shows a name too long for
// its width cut with "…" at the end, with the whole name in its tooltip. A
// plain line edit scrolls instead and shows a cut without any mark, in the
// middle of a word. While it has the focus it is an ordinary line edit:
// text() always holds the whole name.
class ElidingLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ElidingLineEdit(QWidget* parent = nullptr);

    // The text as it shows now: cut with "…" while it does not fit and the
    // field has no focus, the whole text otherwise.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRect textArea() const;
    bool isCut() const;
    void refreshToolTip();
};
