/*
 * Holds the browser list's rows as entries with their thumbnails and answers the view's roles from
 * them: the name as label unless labels are hidden, the name without its extension for editing, a
 * folder picture, thumbnail or placeholder as decoration, and a tool tip. Rows arrive a batch at a
 * time through Append, leave one at a time through Remove and are reordered by Sort, which moves
 * the persistent indexes along. A finished edit goes out through the rename callback; a row's name
 * itself changes only through SetName.
 */
#include "FileListModel.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <numeric>

CFileListModel::CFileListModel(QObject* parent) : QAbstractListModel(parent) {}

int CFileListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: no row has children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant CFileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Item& item = m_items[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return m_bLabels ? item.entry.name : QString();
    case Qt::EditRole:
        // The editor starts from the stem: "a.b.jpg" is edited as "a.b".
        return StemOf(item.entry.name);
    case Qt::DecorationRole:
        if (item.entry.directory)
            return m_folder;
        return item.thumbnail.isNull() ? m_placeholder : item.thumbnail;
    case Qt::ToolTipRole:
        return ToolTipText(item.entry);
    default:
        return {};
    }
}

bool CFileListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Without a rename handler no edit takes effect; otherwise its answer is the edit's result.
    if (role != Qt::EditRole || !index.isValid() || !m_rename)
        return false;
    return m_rename(index.row(), value.toString());
}

Qt::ItemFlags CFileListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags;
}

void CFileListModel::Append(std::vector<FileListEntry>&& entries)
{
    // An empty batch returns before beginInsertRows, which would otherwise get a last row before
    // its first.
    if (entries.empty())
        return;
    const int first = rowCount();
    // With 10 rows and a batch of 3, rows 10 to 12 are announced and filled.
    beginInsertRows(QModelIndex(), first, first + int(entries.size()) - 1);
    m_items.reserve(m_items.size() + entries.size());
    for (FileListEntry& entry : entries)
        m_items.push_back({std::move(entry), QImage()});
    endInsertRows();
}

void CFileListModel::Remove(int row)
{
    // A row out of range is ignored.
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_items.erase(m_items.begin() + row);
    endRemoveRows();
}

void CFileListModel::Clear()
{
    beginResetModel();
    m_items.clear();
    endResetModel();
}

int CFileListModel::CompareEntries(const FileListEntry& a, const FileListEntry& b, int sortType)
{
    // Directories come before files whatever the sort type; sortType 1 compares write times, any
    // other value names ignoring case.
    if (a.directory != b.directory)
        return a.directory ? -1 : 1;
    if (sortType == 1)
        return a.lastWriteTime < b.lastWriteTime ? -1 : a.lastWriteTime > b.lastWriteTime ? 1 : 0;
    return a.name.compare(b.name, Qt::CaseInsensitive);
}

bool CFileListModel::SortsBefore(const FileListEntry& a, const FileListEntry& b, int sortType)
{
    if (const int c = CompareEntries(a, b, sortType))
        return c < 0;
    // Ties fall to exact names: "b.jpg" and "B.jpg" are equal ignoring case, and "B.jpg" sorts
    // first since 'B' comes before 'b'.
    if (const int c = a.name.compare(b.name, Qt::CaseInsensitive))
        return c < 0;
    return a.name < b.name;
}

void CFileListModel::Sort(int sortType)
{
    const size_t n = m_items.size();
    // Sorting a permutation of row numbers shows whether anything moves; an order already sorted
    // returns without layout signals.
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return SortsBefore(m_items[size_t(a)].entry, m_items[size_t(b)].entry, sortType);
    });
    if (std::is_sorted(order.begin(), order.end()))
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRow(n);
    std::vector<Item> sorted;
    sorted.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // order[i] is the old row that lands at i, so newRow maps each old row to its new one.
        newRow[size_t(order[i])] = int(i);
        sorted.push_back(std::move(m_items[size_t(order[i])]));
    }
    m_items = std::move(sorted);
    // The view's selection and focus are persistent indexes: they follow
    // their rows, so the same files stay selected and focused.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from)
        to.append(index.isValid() ? createIndex(newRow[size_t(index.row())], 0) : QModelIndex());
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CFileListModel::SetName(int row, const QString& name)
{
    m_items[size_t(row)].entry.name = name;
    emit dataChanged(index(row), index(row));
}

void CFileListModel::SetThumbnail(int row, QImage picture, int width, int height)
{
    Item& item = m_items[size_t(row)];
    item.entry.width = width;
    item.entry.height = height;
    item.thumbnail = std::move(picture);
    // The picture's size goes into the entry that the tool tip shows, so the tip role changes too.
    emit dataChanged(index(row), index(row), {Qt::DecorationRole, Qt::ToolTipRole});
}

void CFileListModel::SetPictures(const QImage& placeholder, const QImage& folder)
{
    m_placeholder = placeholder;
    m_folder = folder;
}

QString CFileListModel::GroupedDigits(uint64_t value)
{
    QString digits = QString::number(value);
    // "1234567" gets a space at 4, then at 1: "1 234 567". The loop stops before 0, so "123" gets
    // no leading space.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(' '));
    return digits;
}

QString CFileListModel::StemOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name with no dot stays whole; ".profile" gives an empty stem.
    return dot < 0 ? name : name.left(dot);
}

QString CFileListModel::ToolTipText(const FileListEntry& entry)
{
    // The write time is read as seconds since the epoch and shown in local time.
    const QDateTime time = QDateTime::fromSecsSinceEpoch(entry.lastWriteTime).toLocalTime();
    const QLocale locale;
    // The short time format is hours and minutes in every locale.
    const QString when = locale.toString(time.date(), QLocale::ShortFormat) + QLatin1Char(' ')
                         + locale.toString(time.time(), QLocale::ShortFormat);
    if (entry.directory)
        return QStringLiteral("FOLDER\n") + entry.name + QLatin1Char('\n') + when;
    return entry.name + QLatin1Char('\n') + GroupedDigits(entry.size) + QStringLiteral(" bytes\n")
           + QString::number(entry.width) + QStringLiteral(" x ") + QString::number(entry.height) + QLatin1Char('\n')
           + when;
}
