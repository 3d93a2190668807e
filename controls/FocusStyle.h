// Keyboard focus in dialogs. Every stop of a dialog shows the focus, from
// the dialog's first paint on: CFocusStyle wraps the application's style and
// draws a focus frame where the wrapped style shows none of its own (on a
// push button, whose focused look is the default button's look; on the frame
// of a list or text area, which may show no item or caret). Widgets that
// paint themselves draw the same frame with DrawFocusFrame.
#pragma once

#include <QProxyStyle>

class QPainter;
class QStyleOption;
class QWidget;

// A line in the highlight colour around `r`, when `state` has the focus and
// the keyboard's cue (which the style sets in every dialog).
void DrawFocusFrame(QPainter* painter, const QStyleOption& state, const QRect& r);

class CFocusStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Wraps the style the application has now; does nothing when it is one.
    static void Install();

    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CFocusStyle(const QString& key);
};
