/*
 * Supplies icons that are looked up in the icon theme by name on each request, and recolours
 * symbolic ones on a dark palette. toolIcon() wraps the engine in a QIcon; pixmap() and paint()
 * both go through scaledPixmap(), where the tint is decided, so they agree on the colour.
 * Separately, an event filter on the application runs a callback on palette and theme changes.
 */
#include "widgets/ThemeIcons.h"

#include "widgets/FixedColours.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>

namespace {

class TintedIconEngine final : public QIconEngine
{
public:
    TintedIconEngine(const QString &name)
        : m_name(name)
    {
    }

    QIconEngine *clone() const override { return new TintedIconEngine(m_name); }
    QString iconName() override { return m_name; }
    QString key() const override { return QStringLiteral("TintedIconEngine"); }
    bool isNull() override { return theme().isNull(); }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return theme().availableSizes(mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return theme().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // size is in device pixels, as QIcon asks for it.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The theme is asked in logical size plus scale: 48 x 48 device pixels at scale 2 become
        // 24 x 24 at ratio 2.
        QPixmap shown = theme().pixmap((QSizeF(size) / scale).toSize(), scale, mode, state);
        const QPalette palette = QGuiApplication::palette();
        if (shown.isNull() || !FixedColours::isDark(palette) || !m_name.endsWith(QLatin1String("-symbolic")))
            return shown;
        // Modes other than Disabled share the active text colour.
        const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
        return ThemeIcons::tinted(shown, palette.color(group, QPalette::ButtonText));
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap shown = scaledPixmap(rect.size() * scale, mode, state, scale);
        if (shown.isNull())
            return;
        const QSizeF logical = shown.deviceIndependentSize();
        // The theme may return a smaller picture than asked for, so it is centred: 16 wide in a
        // rect of 24 starts 4 in.
        const QPointF at(
            rect.x() + (rect.width() - logical.width()) / 2, rect.y() + (rect.height() - logical.height()) / 2);
        painter->drawPixmap(at, shown);
    }

private:
    // Asked anew each time, so a change of the icon theme shows at the next paint.
    QIcon theme() const { return QIcon::fromTheme(m_name); }

    QString m_name;
};

class ChangeWatcher final : public QObject
{
public:
    // The context is the parent and so owns the watcher; when it is destroyed the filter goes too
    // and renew is no longer called.
    ChangeWatcher(QObject *context, std::function<void()> renew)
        : QObject(context)
        , m_renew(std::move(renew))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The palette's change reaches the application object once; a theme's, every window.
        if ((event->type() == QEvent::ApplicationPaletteChange && watched == qApp)
            || (event->type() == QEvent::ThemeChange && watched->isWindowType()))
            m_renew();
        // The event goes on to its receiver, which has not handled it yet when renew runs.
        return false;
    }

private:
    // Must bear repeated calls, as one theme change can run it once for each window.
    std::function<void()> m_renew;
};

} // namespace

namespace ThemeIcons {

QIcon toolIcon(const QString &name)
{
    return QIcon(new TintedIconEngine(name));
}

QPixmap tinted(const QPixmap &pixmap, const QColor &colour)
{
    QPixmap out = pixmap;
    // Painting detaches the copy, so the caller's pixmap keeps its colours.
    QPainter painter(&out);
    // SourceIn takes the colour from the fill and scales its alpha by that of the picture, so
    // clear pixels stay clear.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The painter works in logical units, hence the device-independent size.
    painter.fillRect(QRectF(QPointF(0, 0), out.deviceIndependentSize()), colour);
    return out;
}

void onThemeOrPaletteChange(QObject *context, std::function<void()> renew)
{
    new ChangeWatcher(context, std::move(renew));
}

} // namespace ThemeIcons
