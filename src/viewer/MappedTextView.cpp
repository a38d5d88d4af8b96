/*
 * Shows a block of memory, which it does not copy, as wrapped text, hex rows or raw character
 * rows. A place in it is a Position: the byte offset where a line or a piece of one starts, and
 * the number of a wrapped row in it. Row starts are found by searching the bytes around an offset;
 * scrolling, painting and the caret then walk from one Position to the next. m_top holds the
 * view's place, and the vertical bar is set from it. Layouts, the last screen's start and the row
 * height are cached until invalidateLayout drops them.
 */
#include "viewer/MappedTextView.h"
#include "widgets/TextUnits.h"

#include "core/system/BusGuard.h"
#include "viewer/MappedTextViewAccessible.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>

namespace {

// A line longer than this is shown in pieces, so no row ever decodes more.
constexpr qint64 kMaxLine = 2 * 1024;
// How far back a line start is looked for before the pieces are cut where they fall.
constexpr qint64 kMaxBack = 256 * 1024;
constexpr int kMargin = 4;
// Scroll bars count in int, so the range is capped here. Up to this many bytes one step is one
// byte; beyond it syncScrollBars and onAction scale between the two.
constexpr qint64 kScrollSteps = qint64(1) << 30;

// Only UTF-8 needs its cuts moved back to a character's first byte; other byte encodings are cut
// where the grid falls.
bool isUtf8(const TextEncoding &encoding)
{
    return encoding.unit == TextEncoding::Unit::Byte && encoding.name == "UTF-8";
}

// Each byte gives exactly one character, so columns stay aligned: 0x41 is "A", 0x0A is ".", and
// 0xE9 is "é" in binary rows but "." in hex rows.
QChar shownByte(uchar c, bool latin1)
{
    if (c >= 0x20 && c < 0x7F)
        return QChar(c);
    if (latin1 && c >= 0xA0)
        return QChar(c);
    return QLatin1Char('.');
}

} // namespace

MappedTextView::MappedTextView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    MappedTextViewAccessible::install();
    setFocusPolicy(Qt::StrongFocus);
    // A bar that came and went would change the viewport's width, and with it how the text wraps.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The action is taken, not the new value: steps move by rows, whose length in bytes the bar
    // cannot know.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, &MappedTextView::onAction);
    connect(horizontalScrollBar(), &QAbstractSlider::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

MappedTextView::~MappedTextView() = default;

// Keeps the pointer, so the memory must stay readable until other content is set or clear() is
// called. Null data counts as size 0.
void MappedTextView::setContent(const uchar *data, qint64 size, Layout layout, const TextEncoding &encoding)
{
    m_data = data;
    m_size = data ? size : 0;
    m_layout = layout;
    m_encoding = layout == Layout::Text ? encoding : TextEncoding {};
    // The top and caret are reset before fitHexRows, which realigns them when the row width
    // changes; the caches go before syncScrollBars, which may ask for the last screen.
    m_top = { base(), 0 };
    m_caret = m_anchor = m_top;
    m_caretColumn = 0;
    fitHexRows();
    invalidateLayout();
    horizontalScrollBar()->setValue(0);
    syncScrollBars();
    viewport()->update();
    tellCaret();
}

void MappedTextView::setEmptyText(const QString &text)
{
    m_emptyText = text;
    viewport()->update();
}

// Tests for size 0 exactly, as paintRows does, so the message given is the one painted.
QString MappedTextView::shownEmptyText() const
{
    return m_size == 0 ? m_emptyText : QString();
}

void MappedTextView::clear()
{
    setContent(nullptr, 0, Layout::Text, TextEncoding {});
}

// Anything but single bytes is handled as UTF-16; the callers then tell little from big endian.
int MappedTextView::unitBytes() const
{
    return m_encoding.unit == TextEncoding::Unit::Byte ? 1 : 2;
}

// A line longer than a piece is cut every piece length from its start, moved
// back to the start of a character. Far into a line whose start lies beyond
// the search range, the cuts fall on a grid fixed in the file instead. Both
// are found from any position, so scrolling up and down cuts at the same places.
qint64 MappedTextView::pieceCut(qint64 grid) const
{
    // At or outside the ends there is no character to keep whole, and the reads below would leave
    // the content.
    if (grid <= base() || grid >= m_size)
        return std::clamp(grid, base(), m_size);
    qint64 cut = grid;
    if (unitBytes() == 2) {
        const bool little = m_encoding.unit == TextEncoding::Unit::Utf16LE;
        const char16_t before = little ? char16_t(m_data[cut - 2] | (m_data[cut - 1] << 8))
                                       : char16_t((m_data[cut - 2] << 8) | m_data[cut - 1]);
        // A cut between the halves of a surrogate pair goes before the pair: with base 0, a pair
        // at 2046 to 2049 moves the cut from 2048 to 2046.
        if (QChar::isHighSurrogate(before))
            cut -= 2;
    } else if (isUtf8(m_encoding)) {
        // A UTF-8 character has at most three continuation bytes, so three steps reach its start:
        // one at 2046 to 2048 moves the cut from 2048 to 2046. The cut stays above base(), so the
        // first piece is never empty.
        for (int back = 0; back < 3 && cut > base() + 1 && (m_data[cut] & 0xC0) == 0x80; ++back)
            --cut;
    }
    return cut;
}

// Gives the offset of the last newline in [low, end), or -1. The newline at end itself is not
// looked at.
qint64 MappedTextView::newlineBefore(qint64 low, qint64 end) const
{
    if (end <= low)
        return -1;
    if (unitBytes() == 1) {
        const void *hit = memrchr(m_data + low, '\n', size_t(end - low));
        return hit ? static_cast<const uchar *>(hit) - m_data : -1;
    }
    const bool little = m_encoding.unit == TextEncoding::Unit::Utf16LE;
    // Starts at the last whole unit before end, counted from base(): with base 2 and end 11 that
    // is the unit at 8. Both bytes are compared, since U+010A also has a 0x0A byte.
    for (qint64 p = base() + ((end - base() - 2) / 2) * 2; p >= low; p -= 2) {
        const uchar lo = little ? m_data[p] : m_data[p + 1];
        const uchar hi = little ? m_data[p + 1] : m_data[p];
        if (lo == '\n' && hi == 0)
            return p;
    }
    return -1;
}

// Scrolling or drawing through a stretch without line ends would search it
// again at every row; the stretch found last is remembered instead.
qint64 MappedTextView::newlineBeforeCached(qint64 low, qint64 end) const
{
    if (low >= m_blankLow && end <= m_blankHigh)
        return -1;
    const qint64 newline = newlineBefore(low, end);
    if (newline < 0) {
        // Two blank stretches are joined only when they meet or overlap, because a gap between
        // them might hold a newline. Knowing 1000 to 5000 and finding 4000 to 9000 blank gives
        // 1000 to 9000.
        if (end >= m_blankLow && low <= m_blankHigh) {
            m_blankLow = std::min(m_blankLow, low);
            m_blankHigh = std::max(m_blankHigh, end);
        } else {
            m_blankLow = low;
            m_blankHigh = end;
        }
    }
    return newline;
}

// Gives the start of the line that start lies in, or -1 when it is out of reach. A line that
// begins within kMaxBack is found; for one further back cutAfter uses the file's grid with or
// without the line start, so the cuts agree either way.
qint64 MappedTextView::lineStartNear(qint64 start) const
{
    if (start <= base())
        return base();
    const qint64 low = std::max(base(), start - kMaxBack - kMaxLine);
    const qint64 newline = newlineBeforeCached(low, start);
    if (newline >= 0)
        return newline + unitBytes();
    return low == base() ? base() : -1;
}

// Finds the first cut after start, counted from the line start while that is near and known, else
// from base(). start must lie below m_size: cuts are clamped to the size, so none could come after
// it.
qint64 MappedTextView::cutAfter(qint64 start, qint64 lineStart) const
{
    if (lineStart >= 0) {
        for (qint64 raw = lineStart + ((start - lineStart) / kMaxLine + 1) * kMaxLine; raw <= lineStart + kMaxBack;
             raw += kMaxLine) {
            // A cut that was moved back can be start itself. With the line at 100 and a piece
            // starting at 2146, moved back from 2148, the first try gives 2146 again and the next
            // one gives 4196.
            if (const qint64 cut = pieceCut(raw); cut > start)
                return cut;
        }
    }
    // With the line at 100 and base 0, the last cut counted from the line is at 262244, and the
    // next one is at 264192 on the grid. That one piece is shorter than the others.
    const qint64 from = lineStart >= 0 ? std::max(start, lineStart + kMaxBack) : start;
    for (qint64 grid = base() + ((from - base()) / kMaxLine + 1) * kMaxLine;; grid += kMaxLine) {
        if (const qint64 cut = pieceCut(grid); cut > start)
            return cut;
    }
}

// end is where the row's text stops and next is where the following row starts. They differ by the
// newline, and are equal when the row is cut by length or by the end of the content.
MappedTextView::LineBounds MappedTextView::rowBounds(qint64 start, qint64 lineStart) const
{
    const qint64 limit = std::min(m_size, cutAfter(start, lineStart));
    if (unitBytes() == 1) {
        const void *newline = memchr(m_data + start, '\n', size_t(std::max<qint64>(0, limit - start)));
        if (newline) {
            const qint64 end = static_cast<const uchar *>(newline) - m_data;
            return { end, end + 1 };
        }
        return { limit, limit };
    }
    const bool little = m_encoding.unit == TextEncoding::Unit::Utf16LE;
    // A single byte left over at the limit is not a unit and is not read.
    for (qint64 p = start; p + 1 < limit; p += 2) {
        const char16_t unit
            = little ? char16_t(m_data[p] | (m_data[p + 1] << 8)) : char16_t((m_data[p] << 8) | m_data[p + 1]);
        if (unit == u'\n')
            return { p, p + 2 };
    }
    return { limit, limit };
}

// For byte rows next is not clamped, so a value at or past m_size tells the callers that this was
// the last row.
MappedTextView::LineBounds MappedTextView::lineBoundsUnguarded(qint64 start) const
{
    if (m_layout == Layout::Hex || m_layout == Layout::Binary)
        return { std::min(m_size, start + rowBytes()), start + rowBytes() };
    return rowBounds(start, lineStartNear(start));
}

// Every read of the mapping goes through the bus guard: a file shortened under
// the view ends the read, and the next paint takes the new size.
MappedTextView::LineBounds MappedTextView::lineBounds(qint64 start) const
{
    LineBounds bounds { m_size, m_size };
    if (!BusGuard::run([&] { bounds = lineBoundsUnguarded(start); })) {
        // paintEvent asks for another paint when this is set. Bounds at m_size end the loops that
        // walk from row to row.
        m_faulted = true;
        return { m_size, m_size };
    }
    return bounds;
}

// Copies what there is of the wanted range, so a last row may come back shorter. A failed read
// gives an empty array, never a half-filled one.
QByteArray MappedTextView::copyOut(qint64 offset, qint64 length) const
{
    length = std::max<qint64>(0, std::min(length, m_size - offset));
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    char *to = bytes.data();
    if (!BusGuard::run([&] { memcpy(to, m_data + offset, size_t(length)); })) {
        m_faulted = true;
        return QByteArray();
    }
    return bytes;
}

// Gives the start of the row that holds the unit just before offset, so a row's own start leads to
// the row above, and m_size leads to the last row.
qint64 MappedTextView::lineStartBefore(qint64 offset) const
{
    qint64 start = base();
    if (!BusGuard::run([&] { start = lineStartBeforeUnguarded(offset); })) {
        m_faulted = true;
        return base();
    }
    return start;
}

qint64 MappedTextView::lineStartBeforeUnguarded(qint64 offset) const
{
    // With sixteen bytes a row, offset 32 gives 16 and offset 33 gives 32.
    if (m_layout != Layout::Text)
        return std::max<qint64>(0, ((offset - 1) / rowBytes()) * rowBytes());
    const qint64 unit = unitBytes();
    const qint64 held = offset - unit; // the row wanted holds this unit; a newline there ends it
    if (held <= base())
        return base();
    // The same reach as in lineStartNear, so both find, or fail to find, the same line start. held
    // is left out of the search because a newline there belongs to the wanted row.
    const qint64 low = std::max(base(), held - kMaxBack - kMaxLine);
    qint64 lineStart = -1;
    if (const qint64 newline = newlineBeforeCached(low, held); newline >= 0)
        lineStart = newline + unit;
    if (lineStart < 0 && low == base())
        lineStart = base();
    if (lineStart < 0) {
        // The line began too far back to be found: its pieces here lie on the file's grid.
        const qint64 grid = base() + ((held - base()) / kMaxLine) * kMaxLine;
        // The cut above held may have been moved back to or past it. With base 0, held 6143 and a
        // character at 6142 to 6144, the next cut is 6142, so the row starts there and not at
        // 4096.
        const qint64 next = pieceCut(grid + kMaxLine);
        return next <= held ? next : pieceCut(grid);
    }
    // Walk the pieces of a long line forward, so they fall where scrolling down puts them.
    qint64 piece = lineStart;
    // For a line at 100 and held 5000 the pieces start at 100, 2148 and 4196; the next would be
    // 6244, so 4196 is the answer. A step that gains nothing ends the walk too.
    for (;;) {
        const qint64 next = rowBounds(piece, lineStart).next;
        if (next > held || next <= piece)
            return piece;
        piece = next;
    }
}

// Decodes one row's bytes on their own, without the carriage return that may end them.
QString MappedTextView::lineText(qint64 start) const
{
    const LineBounds bounds = lineBounds(start);
    QByteArray bytes = copyOut(start, bounds.end - start);
    QString text;
    if (unitBytes() == 1) {
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        QStringDecoder decoder(m_encoding.name.constData(), QStringConverter::Flag::Stateless);
        // An encoding name the decoder does not know is read as Latin-1, so the row still shows
        // something.
        text = decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromLatin1(bytes);
    } else {
        QStringDecoder decoder(
            m_encoding.unit == TextEncoding::Unit::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
            QStringConverter::Flag::Stateless);
        text = decoder.decode(bytes);
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
    }
    // Control characters become spaces one for one, so the text keeps its length; tabs stay for
    // the layout's tab stops.
    for (QChar &c : text)
        if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
            c = QLatin1Char(' ');
    return text;
}

// Lays out a line, or a piece of one, wrapped to the view and keeps it under its start offset. The
// pointer is good until the cache is emptied, by invalidateLayout or by a later call here that
// finds more than 4096 entries, so use it before asking for another line.
QTextLayout *MappedTextView::lineLayout(qint64 start) const
{
    if (auto found = m_layouts.find(start); found != m_layouts.end())
        return found->get();
    if (m_layouts.size() > 4096)
        m_layouts.clear();
    auto layout = std::make_shared<QTextLayout>(lineText(start), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')) * 8);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    int row = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(textWidth());
        // Rows are spaced by rowHeight(), not by each line's own height, so that a row number
        // times the row height is its place on screen.
        line.setPosition(QPointF(0, row * rowHeight()));
        ++row;
    }
    layout->endLayout();
    QTextLayout *raw = layout.get();
    m_layouts.insert(start, std::move(layout));
    return raw;
}

// Never less than one, so a line without text still takes a row.
int MappedTextView::rowsOf(qint64 start) const
{
    if (m_layout != Layout::Text)
        return 1;
    return std::max(1, lineLayout(start)->lineCount());
}

// Moves the top of the view one row down, but not past endTop(), so the last screen stays full.
// The caret uses nextRow instead, which goes on to the last row.
bool MappedTextView::stepDown(Position &pos) const
{
    if (pos >= endTop())
        return false;
    if (pos.sub + 1 < rowsOf(pos.line)) {
        ++pos.sub;
        return true;
    }
    const qint64 next = lineBounds(pos.line).next;
    if (next >= m_size)
        return false;
    pos = { next, 0 };
    return true;
}

// Going above a line's first row lands on the last wrapped row of the line before it.
bool MappedTextView::stepUp(Position &pos) const
{
    if (pos.sub > 0) {
        --pos.sub;
        return true;
    }
    if (pos.line <= base())
        return false;
    const qint64 previous = lineStartBefore(pos.line);
    pos = { previous, rowsOf(previous) - 1 };
    return true;
}

// The top position at which the last row is the lowest whole row on screen. With 100 rows and 20
// visible it goes from row 99 up 19 steps to row 80, counted from 0; a shorter content stops at
// its start.
MappedTextView::Position MappedTextView::endTop() const
{
    if (m_endTopKnown)
        return m_endTop;
    Position pos { base(), 0 };
    if (m_size > base()) {
        const qint64 last = lineStartBefore(m_size);
        pos = { last, rowsOf(last) - 1 };
        for (int i = 1; i < visibleRowCount(); ++i)
            if (!stepUp(pos))
                break;
    }
    m_endTop = pos;
    m_endTopKnown = true;
    return pos;
}

// Brings a position into the content, then into the rows its line has at the present width, and
// last to no further than the last screen.
MappedTextView::Position MappedTextView::clamped(Position pos) const
{
    pos.line = std::clamp(pos.line, base(), std::max(base(), m_size));
    if (m_size > base())
        pos.sub = std::clamp(pos.sub, 0, rowsOf(pos.line) - 1);
    else
        pos.sub = 0;
    return std::min(pos, endTop());
}

int MappedTextView::rowHeight() const
{
    if (m_rowHeight == 0) {
        const QFont shown = shownFont();
        // Chinese and Latin letters may come from different fonts, so a sample of both is measured
        // and the taller of it and the line spacing is used.
        QTextLayout probe(QStringLiteral("中Ag"), shown);
        probe.beginLayout();
        QTextLine line = probe.createLine();
        probe.endLayout();
        m_rowHeight = std::max(QFontMetrics(shown).lineSpacing(), int(std::ceil(line.height())));
    }
    return m_rowHeight;
}

// Counts whole rows only, and at least one, so paging in a very low window still moves.
int MappedTextView::visibleRowCount() const
{
    return std::max(1, viewport()->height() / rowHeight());
}

int MappedTextView::textWidth() const
{
    return std::max(20, viewport()->width() - 2 * kMargin);
}

void MappedTextView::setTop(Position pos)
{
    m_top = clamped(pos);
    syncScrollBars();
    viewport()->update();
}

void MappedTextView::syncScrollBars()
{
    QScrollBar *bar = verticalScrollBar();
    const qint64 span = m_size - base();
    // Where the last screen begins is worked out only when a file is small or
    // the view has gone there, so a large file's first page costs nothing more.
    const bool small = span < kMaxLine * 4;
    // Below 8192 bytes the real last screen decides whether there is anything to scroll; from
    // there on it is taken that there is.
    const bool scrolls = span > 0 && (!small || endTop() > Position { base(), 0 });
    const int maximum = scrolls ? int(std::min(span, kScrollSteps)) : 0;
    bar->setRange(0, maximum);
    // A row is guessed at 64 bytes: for 64000 bytes and 20 visible rows the page step is 64000 *
    // 20 / 1000 = 1280.
    bar->setPageStep(
        scrolls ? std::max(1, int(qint64(maximum) * visibleRowCount() / std::max<qint64>(1, span / 64))) : 1);
    if (scrolls) {
        // The last screen's top lies before the end of the content, so by its offset alone the
        // slider would never reach the bottom.
        const bool atEnd = m_endTopKnown && m_top >= m_endTop;
        // The product of an offset and the maximum passes 64 bits from 8 GiB on, hence the wider
        // type.
        bar->setValue(atEnd ? maximum : int((__int128(m_top.line - base()) * maximum) / span));
    }
    QScrollBar *across = horizontalScrollBar();
    if (m_layout == Layout::Text) {
        across->setRange(0, 0);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        // The width is reckoned as so many columns of the digit 0, which suits a font of fixed
        // pitch.
        const int columns
            = m_layout == Layout::Hex ? hexColumns(rowDigits(m_hexRowBytes), m_hexRowBytes) : kBinaryRowBytes;
        const int width
            = int(std::ceil(QFontMetricsF(shownFont()).horizontalAdvance(QLatin1Char('0')) * columns)) + 2 * kMargin;
        across->setRange(0, std::max(0, width - viewport()->width()));
        across->setPageStep(viewport()->width());
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
}

// Runs before the bar takes over its new slider position, so the view can move by rows first and
// the bar is set from where it arrived.
void MappedTextView::onAction(int action)
{
    QScrollBar *bar = verticalScrollBar();
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        scrollRows(1);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        scrollRows(-1);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        // One row less than the screen, so a row of the old page stays in view.
        scrollRows(std::max(1, visibleRowCount() - 1));
        break;
    case QAbstractSlider::SliderPageStepSub:
        scrollRows(-std::max(1, visibleRowCount() - 1));
        break;
    case QAbstractSlider::SliderToMinimum:
        scrollToStart();
        break;
    case QAbstractSlider::SliderToMaximum:
        scrollToEnd();
        break;
    case QAbstractSlider::SliderMove: {
        const int position = bar->sliderPosition();
        if (position >= bar->maximum()) {
            scrollToEnd();
        } else {
            const qint64 span = m_size - base();
            // The reverse of the scaling in syncScrollBars: with 4 GiB of content one slider step
            // is 4 bytes.
            scrollToOffset(base() + qint64((__int128(position) * span) / std::max(1, bar->maximum())));
        }
        return; // the slider stays where the hand put it
    }
    default:
        return;
    }
    // The slider shows where the view went, not where the step alone would put it.
    bar->setSliderPosition(bar->value());
}

// Puts the row that holds the byte at offset on top, at its first wrapped row.
void MappedTextView::scrollToOffset(qint64 offset)
{
    if (offset >= m_size) {
        scrollToEnd();
        return;
    }
    offset = std::max(offset, base());
    if (m_layout == Layout::Text) {
        // Rounds down to a whole unit, then asks for the row before the following unit, which is
        // the row holding this one: with base 2 and two-byte units, offset 7 becomes 6 and
        // lineStartBefore gets 8.
        offset = base() + ((offset - base()) / unitBytes()) * unitBytes();
        setTop({ lineStartBefore(offset + unitBytes()), 0 });
    } else {
        setTop({ lineStartBefore(offset + 1), 0 });
    }
}

void MappedTextView::scrollToStart()
{
    setTop({ base(), 0 });
}

void MappedTextView::scrollToEnd()
{
    // The end is looked for only after the size is brought up to date.
    checkSize();
    setTop(endTop());
}

// Positive goes down, negative up. Either loop stops early when the content ends.
void MappedTextView::scrollRows(int rows)
{
    checkSize();
    Position pos = m_top;
    for (; rows > 0 && stepDown(pos); --rows) { }
    for (; rows < 0 && stepUp(pos); ++rows) { }
    setTop(pos);
}

qint64 MappedTextView::rowBytes() const
{
    return m_layout == Layout::Hex ? m_hexRowBytes : kBinaryRowBytes;
}

QString MappedTextView::rowText(qint64 offset) const
{
    // The row is formatted from a guarded copy, so a file that shrinks meanwhile gives a row
    // without bytes.
    const QByteArray bytes = copyOut(offset, rowBytes());
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    return m_layout == Layout::Hex ? formatHex(data, int(bytes.size()), offset, rowDigits(m_hexRowBytes), m_hexRowBytes)
                                   : formatBinary(data, int(bytes.size()));
}

// Formats a row of a buffer without a view. The offset is as wide as hexDigits says even in narrow
// rows, where the view itself may use fewer digits.
QString MappedTextView::hexRow(const uchar *data, qint64 size, qint64 offset, int rowBytes)
{
    return formatHex(
        data + offset, int(std::clamp<qint64>(size - offset, 0, rowBytes)), offset, hexDigits(size), rowBytes);
}

QString MappedTextView::binaryRow(const uchar *data, qint64 size, qint64 offset)
{
    return formatBinary(data + offset, int(std::clamp<qint64>(size - offset, 0, kBinaryRowBytes)));
}

// Eight hex digits hold offsets up to 0xFFFFFFFF; larger content gets ten in each row, so the
// columns line up.
int MappedTextView::hexDigits(qint64 size)
{
    return size > 0xFFFFFFFFLL ? 10 : 8;
}

// Must count what formatHex writes: with 8 digits, sixteen bytes take 8 + 2 + 48 + 1 + 1 + 16 = 76
// columns and eight bytes take 43.
int MappedTextView::hexColumns(int digits, int rowBytes)
{
    // The offset and ": ", three places a byte, a gap between the halves of a long row, a gap, the characters.
    return digits + 2 + rowBytes * 3 + (rowBytes > 8 ? 1 : 0) + 1 + rowBytes;
}

int MappedTextView::rowDigits(int rowBytes) const
{
    if (rowBytes >= kNarrowHexRowBytes)
        return hexDigits(m_size);
    // Rows too narrow for eight bytes give the offset only the digits the file's size needs.
    int digits = 4;
    // The last byte's offset decides: for a size of 70000 it is 0x1116F, which needs five digits.
    while (digits < hexDigits(m_size) && (std::max<qint64>(0, m_size - 1) >> (4 * digits)) != 0)
        ++digits;
    return digits;
}

// A hex dump is read as whole rows of bytes and their characters at the text font: sixteen a
// row where they fit, else eight, four or two; the font itself never gives way.
void MappedTextView::fitHexRows()
{
    if (m_layout != Layout::Hex)
        return;
    const int room = viewport()->width() - 2 * kMargin;
    const qreal digit = QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0'));
    int wanted = kNarrowestHexRowBytes;
    // The widest row is tried first. At 8 pixels a digit and 8 offset digits, sixteen bytes need
    // 608 pixels and eight need 344. If none fits, the narrowest is used and the horizontal bar
    // covers the rest.
    for (const int rowBytes : { kHexRowBytes, kNarrowHexRowBytes, kNarrowHexRowBytes / 2 }) {
        if (digit * hexColumns(rowDigits(rowBytes), rowBytes) <= room) {
            wanted = rowBytes;
            break;
        }
    }
    if (wanted == m_hexRowBytes)
        return;
    // Set before the positions below are aligned, since alignToRows works with the new width. The
    // cached last screen is now out of date, and the callers drop it with invalidateLayout.
    m_hexRowBytes = wanted;
    // The row in view stays in view: the first row now holding its first byte.
    m_top = { base() + ((m_top.line - base()) / wanted) * wanted, 0 };
    alignToRows(m_caret);
    alignToRows(m_anchor);
}

QFont MappedTextView::shownFont() const
{
    return font();
}

// Writes the offset, the bytes and their characters, as in "000001F0: " for offset 0x1F0 with
// eight digits.
QString MappedTextView::formatHex(const uchar *bytes, int count, qint64 offset, int digits, int rowBytes)
{
    QString row = QStringLiteral("%1: ").arg(qulonglong(offset), digits, 16, QLatin1Char('0')).toUpper();
    QString shown;
    for (int i = 0; i < rowBytes; ++i) {
        if (i == 8)
            row += QLatin1Char(' ');
        if (i < count) {
            const uchar c = bytes[i];
            row += QString::asprintf("%02X ", c);
            shown += shownByte(c, false);
        } else {
            // Missing bytes are filled with blanks, so the characters of a short last row stand
            // under those above.
            row += QLatin1String("   ");
        }
    }
    return row + QLatin1Char(' ') + shown;
}

QString MappedTextView::formatBinary(const uchar *bytes, int count)
{
    QString row;
    row.reserve(count);
    for (int i = 0; i < count; ++i)
        row += shownByte(bytes[i], true);
    return row;
}

// Gives the text of the whole rows on screen; paintRows also draws a row cut off by the lower
// edge.
QStringList MappedTextView::visibleRows() const
{
    QStringList rows;
    if (m_size <= base())
        return rows;
    const int count = visibleRowCount();
    if (m_layout != Layout::Text) {
        for (qint64 offset = m_top.line; offset < m_size && rows.size() < count; offset += rowBytes())
            rows << rowText(offset);
        return rows;
    }
    Position pos = m_top;
    while (rows.size() < count) {
        QTextLayout *layout = lineLayout(pos.line);
        const int lines = std::max(1, layout->lineCount());
        for (int sub = pos.sub; sub < lines && rows.size() < count; ++sub) {
            const QTextLine line = layout->lineAt(sub);
            rows << (line.isValid() ? layout->text().mid(line.textStart(), line.textLength()) : QString());
        }
        const qint64 next = lineBounds(pos.line).next;
        if (next >= m_size)
            break;
        pos = { next, 0 };
    }
    return rows;
}

// Follows content that has become shorter. It is called before painting, before scrolling by rows
// and before going to the end.
void MappedTextView::checkSize()
{
    m_faulted = false;
    if (!m_sizeProbe || !m_data)
        return;
    const qint64 now = m_sizeProbe();
    // A negative answer gives no size to go by, and growth is not followed: only the size given to
    // setContent may be read.
    if (now < 0 || now >= m_size)
        return;
    m_size = std::max(now, base());
    invalidateLayout();
    if (m_top.line >= m_size)
        m_top = { base(), 0 };
    if (m_caret.line >= m_size || m_anchor.line >= m_size) {
        // Both go back together, because the caret's offset is counted from the anchor.
        m_caret = m_anchor = { base(), 0 };
        m_caretColumn = 0;
    }
    syncScrollBars();
    viewport()->update();
}

void MappedTextView::paintEvent(QPaintEvent *)
{
    checkSize();
    paintRows();
    // The caret, where the keyboard reads: a bar before its character while the view has the focus.
    if (hasFocus() && m_size > base()) {
        const int screenRow = caretScreenRow();
        if (screenRow >= 0) {
            const int scroll = m_layout == Layout::Text ? 0 : horizontalScrollBar()->value();
            // Text wraps to the width and does not scroll sideways, so only byte rows subtract the
            // bar's value.
            const int x = int(kMargin + xOfColumn(m_caret, m_caretColumn) - scroll);
            QPainter painter(viewport());
            painter.fillRect(QRect(x, screenRow * rowHeight(), 2, rowHeight()), palette().text());
        }
    }
    if (m_faulted) // the file shrank while it was drawn: draw again at its new size
        QMetaObject::invokeMethod(viewport(), qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void MappedTextView::paintRows()
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().base());
    painter.setPen(palette().text().color());
    painter.setFont(shownFont());
    if (m_size <= base()) {
        if (m_size == 0 && !m_emptyText.isEmpty()) {
            painter.setFont(font());
            painter.setPen(palette().placeholderText().color());
            painter.drawText(viewport()->rect().adjusted(kMargin, kMargin, -kMargin, -kMargin),
                Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
        }
        return;
    }
    const int height = viewport()->height();
    const int row = rowHeight();
    if (m_layout != Layout::Text) {
        const QFontMetrics metrics(shownFont());
        // When the row is taller than the font, the spare height is split above and below the
        // characters.
        const int ascent = metrics.ascent() + (row - metrics.height()) / 2;
        const int x = kMargin - horizontalScrollBar()->value();
        int y = 0;
        for (qint64 offset = m_top.line; offset < m_size && y < height; offset += rowBytes(), y += row)
            painter.drawText(x, y + ascent, rowText(offset));
        return;
    }
    Position pos = m_top;
    int y = 0;
    while (y < height) {
        QTextLayout *layout = lineLayout(pos.line);
        for (int sub = pos.sub; sub < layout->lineCount() && y < height; ++sub, y += row) {
            const QTextLine line = layout->lineAt(sub);
            // draw() adds the line's own y, so it is taken off first: the third row of a line, at
            // 40 with rows of 20, would otherwise land 40 too low.
            line.draw(&painter, QPointF(kMargin, y - line.y()));
        }
        // A layout without rows still takes one row of the screen, as rowsOf counts it.
        if (layout->lineCount() == 0)
            y += row;
        const qint64 next = lineBounds(pos.line).next;
        if (next >= m_size)
            break;
        pos = { next, 0 };
    }
}

// Must run whenever the content, its size, the font or the viewport's width changes, as each
// cached value depends on some of these.
void MappedTextView::invalidateLayout()
{
    // No search ends at a negative offset, so this stretch matches none.
    m_blankLow = m_blankHigh = -1;
    m_layouts.clear();
    m_endTopKnown = false;
    m_rowHeight = 0;
}

void MappedTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    fitHexRows();
    // Read after fitHexRows, which may have moved the top to the start of a wider or narrower row.
    const qint64 line = m_top.line;
    invalidateLayout();
    setTop({ line, m_top.sub });
    // Rows wrap anew at another width: the caret stays on its line.
    if (m_size > base()) {
        m_caret.sub = std::min(m_caret.sub, rowsOf(m_caret.line) - 1);
        m_anchor.sub = std::min(m_anchor.sub, rowsOf(m_anchor.line) - 1);
    }
}

void MappedTextView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The width of a digit changes with the font, and with it how many bytes fit in a row.
        fitHexRows();
        invalidateLayout();
        setTop(m_top);
    }
}

void MappedTextView::keyPressEvent(QKeyEvent *event)
{
    if (m_size <= base()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const bool control = event->modifiers() & Qt::ControlModifier;
    // A caret the view scrolled away from comes back to the view first.
    if (caretScreenRow() < 0 && !(control && (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)))
        placeCaretInView();
    // Taken after the caret may have been brought back into view, so the keys start from where it
    // is now.
    Position row = m_caret;
    const int length = int(rowTextAt(row).size());
    switch (event->key()) {
    case Qt::Key_Down:
        // The column is cut to the new row's length and not remembered: from column 10 through a
        // row of 4 characters the caret goes on at column 4.
        if (nextRow(row))
            moveCaretTo(row, m_caretColumn);
        break;
    case Qt::Key_Up:
        if (stepUp(row))
            moveCaretTo(row, m_caretColumn);
        break;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
        const int page = std::max(1, visibleRowCount() - 1);
        for (int i = 0; i < page && (event->key() == Qt::Key_PageDown ? nextRow(row) : stepUp(row)); ++i) { }
        // The view moves by the same page first, so the caret normally keeps its height on screen
        // and needs no scrolling of its own.
        scrollRows(event->key() == Qt::Key_PageDown ? page : -page);
        moveCaretTo(row, m_caretColumn);
        break;
    }
    case Qt::Key_Home:
        if (control)
            moveCaretTo({ base(), 0 }, 0);
        else
            moveCaretTo(row, 0);
        break;
    case Qt::Key_End:
        if (control) {
            checkSize();
            Position last { lineStartBefore(m_size), 0 };
            // The caret goes to the last wrapped row, not to the start of the last line.
            last.sub = rowsOf(last.line) - 1;
            moveCaretTo(last, int(rowTextAt(last).size()));
        } else {
            moveCaretTo(row, length);
        }
        break;
    case Qt::Key_Left:
        // At the start of a row Left goes on to the end of the row above; Right does the reverse.
        if (m_caretColumn > 0)
            moveCaretTo(row, m_caretColumn - 1);
        else if (stepUp(row))
            moveCaretTo(row, int(rowTextAt(row).size()));
        break;
    case Qt::Key_Right:
        if (m_caretColumn < length)
            moveCaretTo(row, m_caretColumn + 1);
        else if (nextRow(row))
            moveCaretTo(row, 0);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void MappedTextView::wheelEvent(QWheelEvent *event)
{
    // One notch is 120 units and moves three rows, so 240 away from the user goes six rows up.
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0)
        scrollRows(-notches * 3);
    event->accept();
}

// The view's place is in m_top, not in the bar's value, so a change of either bar needs only a
// repaint here.
void MappedTextView::scrollContentsBy(int, int)
{
    viewport()->update();
}

// ---- the caret ---------------------------------------------------------------

bool MappedTextView::nextRow(Position &pos) const
{
    if (m_size <= base())
        return false;
    if (m_layout != Layout::Text) {
        // The row that reaches the end is the last one; there is no empty row after it.
        if (pos.line + rowBytes() >= m_size)
            return false;
        pos.line += rowBytes();
        return true;
    }
    if (pos.sub + 1 < rowsOf(pos.line)) {
        ++pos.sub;
        return true;
    }
    const qint64 next = lineBounds(pos.line).next;
    if (next >= m_size)
        return false;
    pos = { next, 0 };
    return true;
}

QString MappedTextView::rowTextAt(Position pos) const
{
    if (m_size <= base() || pos.line >= m_size)
        return {};
    if (m_layout != Layout::Text)
        return rowText(pos.line);
    QTextLayout *layout = lineLayout(pos.line);
    const QTextLine line = layout->lineAt(pos.sub);
    return line.isValid() ? layout->text().mid(line.textStart(), line.textLength()) : QString();
}

// Moves a position to the start of the byte row that now holds it: 24 becomes 16 once rows are
// sixteen bytes wide.
void MappedTextView::alignToRows(Position &pos) const
{
    if (m_layout != Layout::Text)
        pos = { base() + ((std::max(pos.line, base()) - base()) / rowBytes()) * rowBytes(), 0 };
}

int MappedTextView::caretRowsCount() const
{
    // Room for about a screen above the caret, the caret's own screen and one more, which bounds
    // how much is decoded at a time.
    return 3 * visibleRowCount();
}

// The stretch of rows, starting at m_anchor, that caretText joins. The offsets that caretOffset,
// setCaretOffset, characterRect and offsetAt deal in are counted within it, not within the file.
std::vector<MappedTextView::Position> MappedTextView::caretRows() const
{
    std::vector<Position> rows;
    if (m_size <= base())
        return rows;
    Position pos = m_anchor;
    rows.push_back(pos);
    while (int(rows.size()) < caretRowsCount() && nextRow(pos))
        rows.push_back(pos);
    return rows;
}

QString MappedTextView::caretText() const
{
    if (m_size <= base())
        return shownEmptyText();
    QStringList lines;
    for (const Position &row : caretRows())
        lines << rowTextAt(row);
    return lines.join(QLatin1Char('\n'));
}

// Each row counts its characters and one line break: after rows of 5 and 8 characters, column 2 of
// the third row is 6 + 9 + 2 = 17. A caret outside the rows gives 0.
int MappedTextView::caretOffset() const
{
    int offset = 0;
    for (const Position &row : caretRows()) {
        if (row == m_caret)
            return offset + m_caretColumn;
        offset += int(rowTextAt(row).size()) + 1;
    }
    return 0;
}

// The reverse of caretOffset: 17 less 6 is 11, less 9 is 2, so column 2 of the third row. An
// offset past the rows moves nothing; a negative one goes to the start.
void MappedTextView::setCaretOffset(int offset)
{
    for (const Position &row : caretRows()) {
        const int length = int(rowTextAt(row).size());
        if (offset <= length) {
            moveCaretTo(row, std::max(0, offset));
            return;
        }
        offset -= length + 1;
    }
}

void MappedTextView::moveCaretTo(Position row, int column)
{
    m_caret = row;
    m_caretColumn = std::clamp(column, 0, int(rowTextAt(row).size()));
    // The rows read are cut again, from a page above the caret, once it leaves them.
    const std::vector<Position> rows = caretRows();
    if (rows.empty() || m_caret < rows.front() || m_caret > rows.back()) {
        Position anchor = m_caret;
        // Steps up a screen from the caret, so that there are rows to read on both sides of it.
        for (int i = 0; i < visibleRowCount() && stepUp(anchor); ++i) { }
        m_anchor = anchor;
    }
    keepCaretInView();
    viewport()->update();
    // Told last, since the offset reported depends on the anchor set above.
    tellCaret();
}

// Gives the caret's row counted from the top of the view, or -1 when it is not on a whole visible
// row.
int MappedTextView::caretScreenRow() const
{
    if (m_caret < m_top)
        return -1;
    Position pos = m_top;
    const int count = visibleRowCount();
    for (int row = 0; row < count; ++row) {
        if (pos == m_caret)
            return row;
        if (!nextRow(pos))
            return -1;
    }
    return -1;
}

void MappedTextView::keepCaretInView()
{
    if (caretScreenRow() < 0) {
        if (m_caret < m_top) {
            setTop(m_caret);
        } else {
            Position top = m_caret;
            // A caret below the view becomes its lowest whole row: with 20 visible rows the new
            // top is 19 rows above it.
            for (int i = 1; i < visibleRowCount() && stepUp(top); ++i) { }
            setTop(top);
        }
    }
    // Across, in the raw and hex rows.
    if (m_layout != Layout::Text) {
        QScrollBar *across = horizontalScrollBar();
        const int x = int(xOfColumn(m_caret, m_caretColumn));
        const int width = viewport()->width() - 2 * kMargin;
        if (x < across->value())
            across->setValue(x);
        else if (x > across->value() + width)
            across->setValue(x - width);
    }
}

// Moves the caret to the view and not the view to the caret. The anchor stays while the rows read
// still include the new place, so their text does not change without need.
void MappedTextView::placeCaretInView()
{
    m_caret = m_top;
    m_caretColumn = 0;
    const std::vector<Position> rows = caretRows();
    if (rows.empty() || m_caret < rows.front() || m_caret > rows.back())
        m_anchor = m_top;
}

// The result leaves out the margin and the sideways scroll; callers add the one and subtract the
// other.
qreal MappedTextView::xOfColumn(Position row, int column) const
{
    if (m_layout != Layout::Text)
        return QFontMetricsF(shownFont()).horizontalAdvance(rowTextAt(row).left(column));
    QTextLayout *layout = lineLayout(row.line);
    const QTextLine line = layout->lineAt(row.sub);
    return line.isValid() ? line.cursorToX(line.textStart() + column) : 0;
}

int MappedTextView::columnAt(Position row, qreal x) const
{
    const QString text = rowTextAt(row);
    if (m_layout == Layout::Text) {
        QTextLayout *layout = lineLayout(row.line);
        const QTextLine line = layout->lineAt(row.sub);
        return line.isValid() ? std::clamp(line.xToCursor(x) - line.textStart(), 0, int(text.size())) : 0;
    }
    const QFontMetricsF metrics(shownFont());
    // Takes the first character whose right edge lies beyond x: with characters of 8 pixels, x =
    // 20 gives column 2. Past the last one it is the row's length.
    for (int column = 0; column < text.size(); ++column)
        if (metrics.horizontalAdvance(text.left(column + 1)) > x)
            return column;
    return int(text.size());
}

// The place of a character in the viewport, or an empty rectangle when its row is not on screen.
QRect MappedTextView::characterRect(int offset) const
{
    int screenRow = -1;
    Position pos = m_top;
    const std::vector<Position> rows = caretRows();
    for (const Position &row : rows) {
        const int length = int(rowTextAt(row).size());
        if (offset <= length) {
            for (int i = 0; i < visibleRowCount(); ++i) {
                if (pos == row) {
                    screenRow = i;
                    break;
                }
                if (!nextRow(pos))
                    break;
            }
            if (screenRow < 0)
                return {};
            const int scroll = m_layout == Layout::Text ? 0 : horizontalScrollBar()->value();
            const qreal left = xOfColumn(row, offset);
            // The offset after a row's last character has no character of its own and gets a width
            // of 1.
            const qreal right = offset < length ? xOfColumn(row, offset + 1) : left + 1;
            return QRect(
                int(kMargin + left - scroll), screenRow * rowHeight(), std::max(1, int(right - left)), rowHeight());
        }
        offset -= length + 1;
    }
    return {};
}

int MappedTextView::offsetAt(const QPoint &viewportPos) const
{
    Position pos = m_top;
    // A point below the last row counts as on that row.
    for (int i = 0; i < viewportPos.y() / std::max(1, rowHeight()) && nextRow(pos); ++i) { }
    const int scroll = m_layout == Layout::Text ? 0 : horizontalScrollBar()->value();
    const int column = columnAt(pos, viewportPos.x() - kMargin + scroll);
    int offset = 0;
    for (const Position &row : caretRows()) {
        if (row == pos)
            return offset + column;
        offset += int(rowTextAt(row).size()) + 1;
    }
    // The row under the point is on screen but outside the rows counted from the anchor.
    return -1;
}

void MappedTextView::tellCaret()
{
    // Building the text decodes up to three screens of rows, so it is skipped when nobody listens.
    if (!QAccessible::isActive())
        return;
    // In characters, as the accessible text counts.
    QAccessibleTextCursorEvent event(this, TextUnits::characters(caretText(), caretOffset()));
    QAccessible::updateAccessibility(&event);
}

void MappedTextView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The caret is drawn only with the focus, so gaining it needs a repaint.
    viewport()->update();
}

void MappedTextView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void MappedTextView::mousePressEvent(QMouseEvent *event)
{
    // Empty content has no row to put the caret on.
    if (event->button() == Qt::LeftButton && m_size > base()) {
        Position pos = m_top;
        for (int i = 0; i < int(event->position().y()) / std::max(1, rowHeight()) && nextRow(pos); ++i) { }
        const int scroll = m_layout == Layout::Text ? 0 : horizontalScrollBar()->value();
        moveCaretTo(pos, columnAt(pos, event->position().x() - kMargin + scroll));
    }
    QAbstractScrollArea::mousePressEvent(event);
}
