/*
 * Draws and drives the folder browser's icon list. CFileListDelegate paints each cell from the
 * model's decoration and display roles: the picture in a square box at the top, a frame when
 * selected, the wrapped label below and a dotted frame when focused, with every cell taking the
 * one size SetSizes gave. CFileListCtrl is a QListView in static, wrapping icon mode that keeps
 * Return for its open callback, tracks through edit and closeEditor whether a label editor is
 * open, and takes the keyboard from the image view when the mouse moves over it. The callbacks
 * m_onOpen, m_onContextMenu and m_imageView may be empty and are checked before use.
 */
#include "FileListCtrl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>

CFileListDelegate::CFileListDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// box is the side of the picture square; cell is the size sizeHint gives every item.
void CFileListDelegate::SetSizes(int box, QSize cell)
{
    m_nBox = box;
    m_cell = cell;
}

QRect CFileListDelegate::PictureRect(const QRect& cell) const
{
    // The same margin is used from the left and from the top: a 100-wide cell with an 80 box puts
    // the picture at (10, 10) in the cell. A box wider than the cell gets a zero margin, not a
    // negative one.
    const int margin = std::max(0, (cell.width() - m_nBox) / 2);
    return QRect(cell.left() + margin, cell.top() + margin, m_nBox, m_nBox);
}

void CFileListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const QRect picture = PictureRect(option.rect);
    // Drawn as it is, straight from the row's own image: no selection tint,
    // no colour key, no converted copy kept.
    const QImage image = index.data(Qt::DecorationRole).value<QImage>();
    if (!image.isNull())
        painter->drawImage(picture, image);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    if (selected) {
        painter->setPen(QPen(palette.color(QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        // The 2-pixel pen on a rectangle grown by one pixel puts the frame just around the
        // picture, not over its edge pixels.
        painter->drawRect(picture.adjusted(-1, -1, 1, 1));
    }
    const QString label = index.data(Qt::DisplayRole).toString();
    // The label area starts 3 pixels below the picture, 1 pixel in from each side, down to the
    // cell's bottom; with no room left it has no height and no label is drawn.
    const QRect text(option.rect.left() + 1, picture.bottom() + 3, option.rect.width() - 2,
                     option.rect.bottom() - picture.bottom() - 3);
    if (!label.isEmpty() && text.height() > 0) {
        // The highlight covers only the lines the wrapped label uses, clipped to the label area.
        const QRect used = painter->boundingRect(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, label)
                               .intersected(text);
        if (selected)
            painter->fillRect(used, palette.color(QPalette::Highlight));
        painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, label);
    }
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(palette.color(QPalette::Text), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        // Shrunk by one pixel so the right and bottom lines stay inside the cell.
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

QSize CFileListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Every item gets the same size, whatever its index.
    return m_cell;
}

void CFileListDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex&) const
{
    const QRect picture = PictureRect(option.rect);
    const int height = editor->sizeHint().height();
    // The editor lies 2 pixels below the picture, over the label, as wide as the cell and as tall
    // as it asks.
    editor->setGeometry(option.rect.left(), picture.bottom() + 2, option.rect.width(), height);
}

CFileListCtrl::CFileListCtrl(QWidget* parent)
    : QListView(parent)
    , m_delegate(new CFileListDelegate(this))
{
    setObjectName(QStringLiteral("FileList"));
    setViewMode(QListView::IconMode);
    // Static movement keeps items from being dragged to new places; Adjust lays them out again
    // when the view is resized.
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only the edit key or EditFocused opens a label editor, never a click.
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setItemDelegate(m_delegate);
    setMouseTracking(true);
    // Tracking on the viewport, where the mouse events arrive, makes mouseMoveEvent come without a
    // button held.
    viewport()->setMouseTracking(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void CFileListCtrl::EditFocused()
{
    // Without a current item there is nothing to edit.
    if (currentIndex().isValid())
        edit(currentIndex(), QAbstractItemView::EditKeyPressed, nullptr);
}

bool CFileListCtrl::IsReturn(const QKeyEvent& event)
{
    // Both the main Return key and the keypad's Enter.
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}

bool CFileListCtrl::event(QEvent* event)
{
    // Return is the list's own key, not the window's Apply.
    if (event->type() == QEvent::ShortcutOverride && !m_bEditing && IsReturn(*static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt deliver the key to keyPressEvent instead of firing a
        // shortcut; while a label is edited the editor gets it to finish the edit.
        event->accept();
        return true;
    }
    return QListView::event(event);
}

void CFileListCtrl::keyPressEvent(QKeyEvent* event)
{
    // While a label is edited, Return goes to the base class so the editor commits.
    if (!m_bEditing && IsReturn(*event)) {
        if (m_onOpen)
            m_onOpen();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void CFileListCtrl::focusInEvent(QFocusEvent* event)
{
    // Qt focuses the first item of a list that gets the keyboard without a
    // focused item; here that item would join the selection of the file
    // commands, so the list stays without one.
    const bool hadCurrent = currentIndex().isValid();
    // m_bTakingFocus is true only while the base class handles the focus.
    m_bTakingFocus = true;
    QListView::focusInEvent(event);
    if (!hadCurrent && currentIndex().isValid())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    m_bTakingFocus = false;
}

void CFileListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    QWidget* view = m_imageView ? m_imageView() : nullptr;
    const QWidget* focus = QApplication::focusWidget();
    // The list takes the keyboard only from the image view or a widget inside it, and only in the
    // active window, so hovering never pulls focus from other controls.
    if (view && focus && (focus == view || view->isAncestorOf(focus)) && window()->isActiveWindow())
        setFocus(Qt::MouseFocusReason);
    QListView::mouseMoveEvent(event);
}

void CFileListCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_onContextMenu)
        m_onContextMenu(event->globalPos());
    // Accepted even without a handler, so no parent widget shows a menu of its own.
    event->accept();
}

bool CFileListCtrl::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    const bool started = QListView::edit(index, trigger, event);
    // The flag is set only when the view really entered the editing state, not on every true
    // result.
    if (started && state() == QAbstractItemView::EditingState)
        m_bEditing = true;
    return started;
}

void CFileListCtrl::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Cleared before the base class closes the editor, so the next Return opens the item again.
    m_bEditing = false;
    QListView::closeEditor(editor, hint);
}
