// One filter on the application object sees each key event before any
// widget or shortcut does: first as its window gets it, then as the focused
// widget (and the widgets above it) do, a shortcut override before a press.
// It decides the same way at every step.
//
// The toolkit flags a repeat only when it finds the repeated press already
// queued behind the release; when a box opens or closes between the two, or
// the machine is slow, the pair arrives apart and both come unflagged. The
// server stamps a repeat's release and press with one time, so a press of
// the key with the time of its release just before is a repeat too. Only a
// keyboard's events count so: made by a program (no key code), one press
// may follow another's release within the same millisecond.
#include "HeldKeys.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWindow>

namespace {

bool TypesLines(const QWidget* widget)
{
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    return false;
}

// The widget a key event reaches: an open drop-down or menu takes the keys
// (a completer's list hands them on to its field), a window hands them to
// its focused widget, and the widgets above that one get what it leaves.
QWidget* Receiver(QObject* watched)
{
    if (QWidget* popup = QApplication::activePopupWidget()) {
        if (popup->focusProxy())
            return popup->focusProxy();
        return popup->focusWidget() ? popup->focusWidget() : popup;
    }
    if (auto* window = qobject_cast<QWindow*>(watched)) {
        if (auto* focus = qobject_cast<QWidget*>(window->focusObject()))
            return focus;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == window)
                return top;
        return nullptr;
    }
    if (!watched->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(watched);
    QWidget* focus = widget->window()->focusWidget();
    return focus && widget->isAncestorOf(focus) ? focus : widget;
}

// A repeat of `key` in `receiver`, the window of its first press.
bool RepeatActs(const QKeyEvent& key, QWidget* receiver)
{
    const int k = key.key();
    const bool pressKey = k == Qt::Key_Space || k == Qt::Key_Select || k == Qt::Key_Return || k == Qt::Key_Enter;
    QWidget* window = receiver->window();
    if (!qobject_cast<QDialog*>(window) && !window->isModal())
        return !(pressKey && qobject_cast<QAbstractButton*>(receiver));
    // In a box only typing: no button's letter, no Esc, Tab or Return.
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (k == Qt::Key_Return || k == Qt::Key_Enter)
        return TypesLines(receiver);
    return k != Qt::Key_Escape && k != Qt::Key_Tab && k != Qt::Key_Backtab && TakesTyping(receiver);
}

class CHeldKeyFilter : public QObject {
public:
    explicit CHeldKeyFilter(QApplication* app)
        : QObject(app)
    {
        // A release that goes to another application never comes here: the
        // key is taken for let go when the keyboard goes elsewhere.
        connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            if (!window)
                m_held = {};
        });
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                m_held = {};
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Hide && watched == m_held.window)
            m_held.spent = true;
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const Key id{key->key(), key->nativeScanCode()};
        if (type == QEvent::KeyRelease) {
            if (key->isAutoRepeat())
                return false;
            // Seen at each step: the first sight keeps what was held.
            if (!(m_release.key == id && m_release.time == key->timestamp()))
                m_release = {id, key->timestamp(), m_held.key == id ? m_held : Held{}};
            if (m_held.key == id)
                m_held = {};
            return false;
        }
        QWidget* receiver = Receiver(watched);
        if (!receiver)
            return false;
        const bool stamped = id.scanCode != 0 && key->timestamp() != 0 && m_release.key == id
            && m_release.time == key->timestamp();
        if (!key->isAutoRepeat() && !stamped) {
            m_held = {id, receiver->window()};
            return false;
        }
        // That release was a repeat's: the key is held as it was before it.
        if (stamped && m_held.key != id)
            m_held = m_release.held;
        // Held down while the keyboard was elsewhere: it starts here.
        if (m_held.key != id)
            m_held = {id, receiver->window()};
        if (m_held.window != receiver->window() || !m_held.window->isVisible())
            m_held.spent = true;
        if (!m_held.spent && RepeatActs(*key, receiver))
            return false;
        // An accepted override keeps the key from every shortcut too.
        key->accept();
        return true;
    }

private:
    struct Key {
        int key = 0;
        quint32 scanCode = 0;
        bool operator==(const Key&) const = default;
    };
    struct Held {
        Key key;
        QPointer<QWidget> window; // of the first press
        bool spent = false;       // its repeats went elsewhere once: none acts now
    };
    Held m_held; // the key pressed last, until it is let go
    struct {
        Key key;
        quint64 time = 0;
        Held held; // as it was before that release
    } m_release;
};

} // namespace

void InstallHeldKeyRule()
{
    static QPointer<CHeldKeyFilter> filter;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (filter || !app)
        return;
    filter = new CHeldKeyFilter(app);
    app->installEventFilter(filter);
}

bool TakesTyping(const QWidget* widget)
{
    if (!widget || !widget->isEnabled())
        return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    return TypesLines(widget);
}
