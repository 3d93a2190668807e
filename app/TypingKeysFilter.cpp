#include "TypingKeysFilter.h"

#include "HeldKeys.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include <utility>

CTypingKeysFilter::CTypingKeysFilter(QObject* parent) : QObject(parent) {}

bool CTypingKeysFilter::TakesTyping(const QWidget* widget)
{
    return ::TakesTyping(widget);
}

bool CTypingKeysFilter::IsTypingKey(const QKeyEvent& event)
{
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int key = event.key();
    return !(key >= Qt::Key_F1 && key <= Qt::Key_F35);
}

bool CTypingKeysFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // It travels from the window down and up again; the list may be
        // gone by the last step. A key press or the shortcut ends the mark.
        if (const QWidget* popup = QApplication::activePopupWidget();
            popup && qobject_cast<const QComboBox*>(popup->parentWidget()))
            m_popupKey = true;
        break;
    case QEvent::Shortcut:
        if (std::exchange(m_popupKey, false))
            return true;
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        m_popupKey = false;
        break;
    default:
        break;
    }
    // The override goes to the focus widget first; accepting it makes the
    // key an ordinary key press for that widget.
    if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsTypingKey(*key) && TakesTyping(static_cast<QWidget*>(watched))) {
            key->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
