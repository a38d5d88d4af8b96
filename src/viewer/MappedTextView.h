#pragma once

#include "viewer/ViewerMode.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QTextLayout;

// Shows mapped bytes as wrapped text, fixed-width raw rows or a hex dump.
// Only the rows in view are decoded and laid out, and the position is a byte
// offset, so a file of any size opens at once and scrolls to its end.
// The bytes are not owned; they must outlive the content.
class MappedTextView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum class Layout { Text, Binary, Hex };

    explicit MappedTextView(QWidget *parent = nullptr);
    ~MappedTextView() override;

    void setContent(const uchar *data, qint64 size, Layout layout, const TextEncoding &encoding);
    // Asked before each paint: a file that another program shortened is shown at its new size.
    void setSizeProbe(std::function<qint64()> probe) { m_sizeProbe = std::move(probe); }
    void clear();
    // Drawn in place of rows when there are no bytes (also once the file was cut to none while
    // shown); empty: nothing is drawn.
    void setEmptyText(const QString &text);
    // The sentence drawn now in place of rows, or empty.
    QString shownEmptyText() const;

    Layout layout() const { return m_layout; }
    const TextEncoding &encoding() const { return m_encoding; }
    static constexpr int kBinaryRowBytes = 80;
    static constexpr int kHexRowBytes = 16;
    // A hex dump too narrow for sixteen bytes a row at the text font shows eight, then four,
    // then two.
    static constexpr int kNarrowHexRowBytes = 8;
    static constexpr int kNarrowestHexRowBytes = 2;
    // The bytes of a hex dump's row as shown now.
    int hexRowBytes() const { return m_hexRowBytes; }

    // The byte offset of the first row in view.
    qint64 topOffset() const { return m_top.line; }
    void scrollToOffset(qint64 offset);
    void scrollToStart();
    void scrollToEnd();
    void scrollRows(int rows);

    // The font rows are drawn in: the text font, at every width.
    QFont shownFont() const;

    // The rows in view as they are drawn.
    QStringList visibleRows() const;

    // The caret, which the arrow keys move and the view follows. A screen reader reads the
    // text around it: the rows from a page above the view to a page below it, a line each,
    // re-cut only when the caret leaves them, so that every move changes its offset there.
    QString caretText() const;
    int caretOffset() const;
    void setCaretOffset(int offset);
    // Where a character of caretText is drawn, in viewport coordinates; empty when out of view.
    QRect characterRect(int offset) const;
    int offsetAt(const QPoint &viewportPos) const;

    // One row of a hex dump or of the raw view, for the given offset.
    static QString hexRow(const uchar *data, qint64 size, qint64 offset, int rowBytes = kHexRowBytes);
    static QString binaryRow(const uchar *data, qint64 size, qint64 offset);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // A row: the start of its line (text) or of the row itself, and the wrapped row inside the line.
    struct Position
    {
        qint64 line = 0;
        int sub = 0;
        auto operator<=>(const Position &) const = default;
    };
    struct LineBounds
    {
        qint64 end; // end of the line's text
        qint64 next; // start of the following line
    };

    int unitBytes() const;
    qint64 base() const { return m_encoding.bom; }
    LineBounds lineBounds(qint64 start) const;
    LineBounds lineBoundsUnguarded(qint64 start) const;
    qint64 pieceCut(qint64 grid) const;
    qint64 newlineBefore(qint64 low, qint64 end) const; // the last line end in [low, end), or -1
    qint64 newlineBeforeCached(qint64 low, qint64 end) const;
    qint64 lineStartNear(qint64 start) const; // -1 when too far back to look
    qint64 cutAfter(qint64 start, qint64 lineStart) const;
    LineBounds rowBounds(qint64 start, qint64 lineStart) const;
    qint64 lineStartBefore(qint64 offset) const; // start of the line holding offset - 1
    qint64 lineStartBeforeUnguarded(qint64 offset) const;
    QByteArray copyOut(qint64 offset, qint64 length) const;
    QString rowText(qint64 offset) const;
    static QString formatHex(const uchar *bytes, int count, qint64 offset, int digits, int rowBytes);
    // Offsets take eight hex digits, ten in a file beyond 4 GB.
    static int hexDigits(qint64 size);
    // The offset's digits in rows of that many bytes.
    int rowDigits(int rowBytes) const;
    static int hexColumns(int digits, int rowBytes);
    qint64 rowBytes() const; // of a hex or raw row
    void fitHexRows();

    static QString formatBinary(const uchar *bytes, int count);
    void checkSize();
    void paintRows();
    QString lineText(qint64 start) const;
    QTextLayout *lineLayout(qint64 start) const;
    int rowsOf(qint64 start) const;

    bool stepDown(Position &pos) const;
    bool stepUp(Position &pos) const;
    // To the next row, also past the last row a view can start at.
    bool nextRow(Position &pos) const;
    QString rowTextAt(Position pos) const;
    // The rows a screen reader reads: from the anchor, three views' worth.
    int caretRowsCount() const;
    std::vector<Position> caretRows() const;
    // The caret's row among caretRows, the rows being made if not given.
    void moveCaretTo(Position row, int column);
    void keepCaretInView();
    void placeCaretInView();
    void alignToRows(Position &pos) const;
    // The caret's row on screen (from the top of the view), or -1.
    int caretScreenRow() const;
    int columnAt(Position row, qreal x) const;
    qreal xOfColumn(Position row, int column) const;
    void tellCaret();
    Position endTop() const;
    Position clamped(Position pos) const;
    int rowHeight() const;
    int visibleRowCount() const;
    int textWidth() const;
    void setTop(Position pos);
    void syncScrollBars();
    void onAction(int action);
    void invalidateLayout();

    const uchar *m_data = nullptr;
    qint64 m_size = 0;
    Layout m_layout = Layout::Text;
    TextEncoding m_encoding;
    Position m_top;
    mutable bool m_endTopKnown = false;
    mutable Position m_endTop;
    mutable QHash<qint64, std::shared_ptr<QTextLayout>> m_layouts;
    mutable int m_rowHeight = 0;
    mutable bool m_faulted = false;
    mutable qint64 m_blankLow = -1; // a stretch known to hold no line end
    mutable qint64 m_blankHigh = -1;
    std::function<qint64()> m_sizeProbe;
    QString m_emptyText;
    int m_hexRowBytes = kHexRowBytes;
    Position m_caret;
    int m_caretColumn = 0;
    Position m_anchor;
};
