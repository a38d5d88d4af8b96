#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QIcon>
#include <QString>
#include <vector>

// A panel of one collapsible category of full-width buttons, one under the other,
// each with a small icon and a caption. A button carries its target beside the
// caption, so the caption shows only what the user should read.
class CategoryButtons : public QAbstractScrollArea
{
    Q_OBJECT
public:
    struct Button
    {
        QString caption;
        QIcon icon;
        QString target;
        // A caption too wide for its button gives way between its first keepHead
        // and last keepTail characters, elided there; with keepHead < 0 it is
        // elided at its end.
        int keepHead = -1;
        int keepTail = 0;
        // Drawn greyed: what the button stands for is there but not ready (a volume not mounted).
        bool dimmed = false;
    };

    enum ButtonOption { FullSize = 0x1, ShowCaptions = 0x2, BoldCaptions = 0x4 };
    Q_DECLARE_FLAGS(ButtonOptions, ButtonOption)

    static constexpr int ButtonHeight = 24;
    // The category's caption row and the space below the last button: a panel of n
    // buttons is ButtonHeight * n + ChromeHeight high.
    static constexpr int CategoryHeight = 26;
    static constexpr int ChromeHeight = 30;

    explicit CategoryButtons(QWidget *parent = nullptr);

    void setCategoryCaption(const QString &caption);
    QString categoryCaption() const { return m_caption; }
    void setCategoryColor(const QColor &color);
    void setRegularButtonColor(const QColor &color);
    void setSelectedButtonColor(const QColor &color);
    void setButtonOptions(ButtonOptions options);
    ButtonOptions buttonOptions() const { return m_options; }
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }

    void clear();
    int addButton(const Button &button);
    int count() const { return int(m_buttons.size()); }
    const Button &button(int index) const { return m_buttons[size_t(index)]; }
    int selectedIndex() const { return m_selected; }
    // The button the keyboard is on; -1 for the category's caption row.
    int currentIndex() const { return m_selected; }
    // What a click on the button does.
    void pressButton(int index);

    // Where things are drawn, in viewport coordinates (for clicks in tests and accessibility).
    QRect categoryRect() const;
    QRect buttonRect(int index) const;
    int buttonAt(const QPoint &viewportPos) const;
    // What a button's caption shows at the width it has.
    QString shownCaption(int index) const;

    // 0x00BBGGRR, as colours are written in the window's description.
    static QColor colorFromBgr(quint32 bgr);

    QSize sizeHint() const override;

signals:
    void buttonClicked(int index);
    // A right click or the menu key on a button.
    void buttonMenuRequested(int index, const QPoint &globalPos);
    void collapsedChanged(bool collapsed);
    void buttonsChanged();
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QRect textRectOf(const QRect &face) const;
    QString fittedCaption(const Button &button, int width, const QFontMetrics &metrics) const;
    void updateScrollRange();
    void click(int index);
    void setCurrent(int index);

    QString m_caption;
    QColor m_categoryColor;
    QColor m_regularColor;
    QColor m_selectedColor;
    ButtonOptions m_options = ButtonOptions(FullSize | ShowCaptions);
    bool m_collapsed = false;
    std::vector<Button> m_buttons;
    int m_selected = -1;
    int m_hot = -1;
    int m_pressed = -1;
    bool m_pressedCategory = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(CategoryButtons::ButtonOptions)
