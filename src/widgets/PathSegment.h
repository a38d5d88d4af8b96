#pragma once

#include <QAccessibleWidget>
#include <QLabel>

// One segment of the path bar: the name of a folder level, opened by a click or,
// once the keyboard is on it, by Return or Space. It can be narrower than its text:
// it shows the text elided in the middle, so the end of a name and its "/" stay in
// sight. A screen reader reads it as a button named by the folder, described by the
// folder it opens.
class PathSegment final : public QLabel
{
    Q_OBJECT
public:
    explicit PathSegment(QWidget *parent = nullptr);

    QString shownText() const;
    // The folder a click opens (the path up to and with this segment).
    void setTarget(const QString &target) { m_target = target; }
    const QString &target() const { return m_target; }

    QSize minimumSizeHint() const override;

signals:
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QString m_target;
};

class PathSegmentAccessible final : public QAccessibleWidget
{
public:
    explicit PathSegmentAccessible(PathSegment *segment);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &action) override;
    QStringList keyBindingsForAction(const QString &action) const override;

private:
    PathSegment *segment() const;
};
