/*
 * Adds a keyboard focus frame inside dialogs on top of the wrapped style. Install puts one
 * CFocusStyle proxy in place; polish hooks each dialog window so that showing it sets the
 * keyboard-focus-change attribute, which DrawFocusFrame needs along with focus. drawPrimitive and
 * drawControl draw the frame after the base style, on frames and push buttons in dialogs.
 */
#include "FocusStyle.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QStyleOption>

namespace {

bool InDialog(const QWidget* widget)
{
    // A widget counts as in a dialog when its top-level window is a QDialog.
    return widget && qobject_cast<const QDialog*>(widget->window());
}

} // namespace

void DrawFocusFrame(QPainter* painter, const QStyleOption& state, const QRect& r)
{
    // Both flags are needed: focus alone, as after a mouse click outside a dialog, draws nothing.
    if (!(state.state & QStyle::State_HasFocus) || !(state.state & QStyle::State_KeyboardFocusChange))
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(state.palette.color(QPalette::Highlight), 1));
    painter->setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1-pixel line on pixel centres, inside r.
    painter->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 1.5, 1.5);
    painter->restore();
}

CFocusStyle::CFocusStyle(const QString& key)
    : QProxyStyle(key)
{
}

void CFocusStyle::Install()
{
    if (qobject_cast<CFocusStyle*>(QApplication::style()))
        return;
    // The proxy builds a new base style from the current style's name; the application takes the
    // new style.
    QApplication::setStyle(new CFocusStyle(QApplication::style()->name()));
}

void CFocusStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (widget->isWindow() && qobject_cast<QDialog*>(widget))
        widget->installEventFilter(this);
}

void CFocusStyle::unpolish(QWidget* widget)
{
    // Removing a filter that was never installed does nothing, so every widget passes here.
    widget->removeEventFilter(this);
    QProxyStyle::unpolish(widget);
}

bool CFocusStyle::eventFilter(QObject* watched, QEvent* event)
{
    // Showing a window drops the keyboard's cue; a dialog shows the focus
    // before any key was pressed in it.
    if (event->type() == QEvent::Show)
        static_cast<QWidget*>(watched)->setAttribute(Qt::WA_KeyboardFocusChange);
    return QProxyStyle::eventFilter(watched, event);
}

void CFocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element == PE_Frame && InDialog(widget))
        DrawFocusFrame(painter, *option, option->rect);
}

void CFocusStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton && InDialog(widget))
        DrawFocusFrame(painter, *option, subElementRect(SE_PushButtonFocusRect, option, widget));
}
