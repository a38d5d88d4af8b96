#pragma once

#include <QTabBar>

// A tab strip whose tabs all have one width set from outside, as a fixed
// TabWidth of the main window's folder tabs; 0 leaves each tab its own width.
class TTabControl : public QTabBar
{
    Q_OBJECT
public:
    explicit TTabControl(QWidget *parent = nullptr);

    int TabWidth() const { return m_tabWidth; }
    void setTabWidth(int width);

    // The room a caption has inside a tab of TabWidth, after the style's own margins.
    int captionRoom() const;

    // The tabs follow the width they are given, so the strip never holds the window wide.
    QSize minimumSizeHint() const override;

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;

private:
    int m_tabWidth = 0;
};
