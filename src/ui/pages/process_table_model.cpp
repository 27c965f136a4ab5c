/*
 * Keeps the process table's items in step with the latest process list without resetting the view.
 * render() builds the wanted items, removes those of processes no longer listed, and updates
 * changed values and tags in place. It then takes a longest increasing subsequence of the kept
 * items' present positions to decide which items stay and which are moved or inserted. Each
 * structural change goes through insert_item, move_item or remove_item, which wrap Qt's begin/end
 * calls, keep the id-to-row hash current through reindex and bump the counters. data() maps seven
 * display columns onto the ten item values and derives row colours from the tags, which
 * ProcessRowDelegate paints under unselected cells.
 */
#include "ui/pages/process_table_model.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QSet>

#include <algorithm>

#include "core/draw/shapes.h"

namespace velmora::ui {

namespace {
// The item value shown in each displayed column.
constexpr std::array<int, 7> COLUMN_VALUE = {1, 2, 3, 4, 8, 9, 5};

// The name column is left aligned, pid (column 6) is centred and every numeric column is right
// aligned; headerData uses the same rule.
Qt::Alignment column_alignment(int column) {
    if (column == 0) return Qt::AlignLeft | Qt::AlignVCenter;
    if (column == 6) return Qt::AlignHCenter | Qt::AlignVCenter;
    return Qt::AlignRight | Qt::AlignVCenter;
}
}  // namespace

// Linear scan over the seven column keys, giving -1 for an unknown key, so callers must check the
// result before indexing with it.
int process_column_index(const std::string& column) {
    for (std::size_t i = 0; i < PROCESS_COLUMNS.size(); ++i)
        if (column == PROCESS_COLUMNS[i]) return static_cast<int>(i);
    return -1;
}

// Same scan over the ten value keys; the two indices differ, for example "pid" is value 5 here but
// column 6 in process_column_index.
int process_value_index(const std::string& column) {
    for (std::size_t i = 0; i < PROCESS_VALUE_KEYS.size(); ++i)
        if (column == PROCESS_VALUE_KEYS[i]) return static_cast<int>(i);
    return -1;
}

ProcessTableModel::ProcessTableModel(const Colors& colors_, std::function<QString(const std::string&)> heading_,
                                     QObject* parent)
    : QAbstractTableModel(parent), colors(colors_), heading(std::move(heading_)) {}

// A flat table: only the invisible root has rows.
int ProcessTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : size();
}

int ProcessTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(PROCESS_COLUMNS.size());
}

QVariant ProcessTableModel::data(const QModelIndex& at, int role) const {
    // Rejects stale or out-of-range indexes from the view before items is indexed.
    if (!at.isValid() || at.row() >= size() || at.column() >= columnCount()) return {};
    const Item& item = items[static_cast<std::size_t>(at.row())];
    switch (role) {
        case Qt::DisplayRole: {
            // Maps the display column to a value index, so column 4 (disk) reads value 8 and
            // column 6 (pid) reads value 5; an item with too few values shows an empty string.
            const int value = COLUMN_VALUE[static_cast<std::size_t>(at.column())];
            return value < item.values.size() ? item.values[value] : QString();
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(column_alignment(at.column()));
        case Qt::BackgroundRole: {
            std::string fill;
            // The hover tag wins over the stripe; odd rows get a mix of the input and card
            // colours, and even rows plain input.
            if (item.tags.contains("hover"))
                fill = colors["card_soft"];
            else if (item.tags.contains("odd"))
                fill = _mix_color(colors["input"], colors["card"], 0.28);
            else
                fill = colors["input"];
            return QBrush(QColor(QString::fromStdString(fill)));
        }
        case Qt::ForegroundRole:
            return QBrush(QColor(QString::fromStdString(colors["text"])));
        default:
            return {};
    }
}

QVariant ProcessTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal headers exist; vertical ones and out-of-range sections return an empty
    // value.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    // The heading is looked up on each call, so refresh_headings() is enough after the heading
    // texts change.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return heading ? heading(PROCESS_COLUMNS[static_cast<std::size_t>(section)]) : QString();
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(column_alignment(section));
    return {};
}

QStringList ProcessTableModel::item_values(const processes::ListedProcess& row) {
    QStringList out;
    for (const std::string& v : processes::process_item_values(row)) out << QString::fromStdString(v);
    return out;
}

std::vector<QString> ProcessTableModel::ids() const {
    std::vector<QString> out;
    out.reserve(items.size());
    for (const Item& item : items) out.push_back(item.id);
    return out;
}

void ProcessTableModel::reindex(int from, int to) {
    // Rewrites the hash entries of rows from..to, clamped to the item range; callers pass exactly
    // the span whose indices shifted.
    for (int i = std::max(0, from); i <= to && i < size(); ++i) positions[items[static_cast<std::size_t>(i)].id] = i;
}

void ProcessTableModel::set_values(int row, const QStringList& values) {
    Item& item = items.at(static_cast<std::size_t>(row));
    // Resizing first lets a value list of another length be applied.
    if (item.values.size() != values.size()) item.values.resize(values.size());
    for (int v = 0; v < values.size(); ++v) {
        // Unchanged values emit nothing. A changed value is always counted, but the view hears of
        // it only when it is one of the seven displayed values; values 0, 6 and 7 are never shown.
        if (item.values[v] == values[v]) continue;
        item.values[v] = values[v];
        ++count.cells;
        const auto shown = std::find(COLUMN_VALUE.begin(), COLUMN_VALUE.end(), v);
        if (shown != COLUMN_VALUE.end()) {
            const QModelIndex cell = createIndex(row, static_cast<int>(shown - COLUMN_VALUE.begin()));
            emit dataChanged(cell, cell, {Qt::DisplayRole});
        }
    }
}

void ProcessTableModel::set_tags(int row, const QStringList& tags) {
    Item& item = items.at(static_cast<std::size_t>(row));
    // Tags compare as ordered lists, so the same tags in another order still count as a change and
    // repaint the whole row's background.
    if (item.tags == tags) return;
    item.tags = tags;
    ++count.tags;
    emit dataChanged(createIndex(row, 0), createIndex(row, columnCount() - 1), {Qt::BackgroundRole});
}

void ProcessTableModel::set_tag(int row, const QString& tag, bool on) {
    // Works on a copy so that set_tags can compare old with new and skip the signal when nothing
    // changed.
    QStringList tags = at(row).tags;
    if (tags.contains(tag) == on) return;
    if (on)
        tags << tag;
    else
        tags.removeAll(tag);
    set_tags(row, tags);
}

void ProcessTableModel::insert_item(int row, Item item) {
    // Out-of-range rows are clamped, so inserting at size() or beyond appends.
    row = std::clamp(row, 0, size());
    beginInsertRows({}, row, row);
    items.insert(items.begin() + row, std::move(item));
    // Every item from the insertion point on moved down one row, so all of their hash entries are
    // rewritten.
    reindex(row, size() - 1);
    endInsertRows();
    ++count.inserts;
}

void ProcessTableModel::move_item(int from, int to) {
    // No-op and out-of-range moves are ignored and emit nothing.
    if (from == to || from < 0 || to < 0 || from >= size() || to >= size()) return;
    // Qt names the destination as the row before which the item lands, counted
    // before the move.
    const int destination = to > from ? to + 1 : to;
    // Example: moving row 1 to row 3 passes destination 4 to Qt, while moving row 3 to row 1
    // passes 1.
    beginMoveRows({}, from, from, {}, destination);
    Item moved = std::move(items[static_cast<std::size_t>(from)]);
    items.erase(items.begin() + from);
    items.insert(items.begin() + to, std::move(moved));
    // Only the rows between the two ends changed index.
    reindex(std::min(from, to), std::max(from, to));
    endMoveRows();
    ++count.moves;
}

void ProcessTableModel::remove_item(int row) {
    if (row < 0 || row >= size()) return;
    beginRemoveRows({}, row, row);
    // The id leaves the hash before the erase, so row_of gives -1 for it afterwards.
    positions.remove(items[static_cast<std::size_t>(row)].id);
    items.erase(items.begin() + row);
    reindex(row, size() - 1);
    endRemoveRows();
    ++count.removals;
}

namespace {
// Marks the members of one longest strictly increasing subsequence of `values`.
std::vector<bool> longest_increasing(const std::vector<int>& values) {
    std::vector<int> tails;                      // index into values of the smallest tail per length
    std::vector<int> before(values.size(), -1);  // predecessor in the subsequence
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        // The binary search finds the first length whose tail is not smaller than this value, so
        // equal values never extend a run and the subsequence stays strictly increasing.
        auto at = std::lower_bound(tails.begin(), tails.end(), values[static_cast<std::size_t>(i)],
                                   [&](int t, int v) { return values[static_cast<std::size_t>(t)] < v; });
        // The tail of the next shorter length becomes this element's predecessor.
        if (at != tails.begin()) before[static_cast<std::size_t>(i)] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> member(values.size(), false);
    // Walks back from the tail of the longest length. Example: values 2,0,1 give tails at indices
    // 1 and 2 with predecessor 1 for index 2, so indices 1 and 2 are members and only the first
    // value must move; empty input marks nothing.
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = before[static_cast<std::size_t>(i)])
        member[static_cast<std::size_t>(i)] = true;
    return member;
}
}  // namespace

void ProcessTableModel::render(const std::vector<processes::ListedProcess>& rows) {
    // The wanted items in order; a process listed twice keeps its first place.
    std::vector<Item> wanted;
    wanted.reserve(rows.size());
    QSet<QString> listed;
    listed.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto& row : rows) {
        QString id = item_id(row.pid);
        if (listed.contains(id)) continue;
        listed.insert(id);
        // The stripe tag follows the place in the wanted list, not the pid, so a reorder can flip
        // a kept row's tag and repaint it.
        const int position = static_cast<int>(wanted.size());
        wanted.push_back(Item{
            std::move(id), item_values(row), {position % 2 == 0 ? "even" : "odd", QString("pid:%1").arg(row.pid)}});
    }
    // Items of ended processes go first, so that they cause no moves of the rest.
    for (int i = size() - 1; i >= 0; --i) {
        // Going from the end keeps the indices of the items not yet visited valid while rows are
        // removed.
        if (!listed.contains(items[static_cast<std::size_t>(i)].id)) remove_item(i);
    }
    // Changed cells and tags of the items that stay.
    std::vector<int> current;  // present position of each kept item, in wanted order
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        // After the removals every remaining item is wanted, so each one is found here; new items
        // give -1 and are inserted below.
        const int existing = row_of(wanted[i].id);
        if (existing < 0) continue;
        set_values(existing, wanted[i].values);
        set_tags(existing, wanted[i].tags);
        current.push_back(existing);
        kept.push_back(i);
    }
    // The longest run of kept items already in order stays put; every other item
    // is moved (or a new one inserted) right after its predecessor, which gives
    // the wanted order with the fewest moves.
    std::vector<bool> stays(wanted.size(), false);
    // current holds present rows in wanted order, so an increasing run is a set of items already
    // in the right relative order.
    const std::vector<bool> in_order = longest_increasing(current);
    for (std::size_t k = 0; k < kept.size(); ++k) stays[kept[k]] = in_order[k];
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (stays[i]) continue;
        // The target is right after the previous wanted item's present row, which is already final
        // because the loop runs in wanted order; the first item goes to row 0.
        const int after = i == 0 ? 0 : row_of(wanted[i - 1].id) + 1;
        const int existing = row_of(wanted[i].id);
        if (existing < 0)
            insert_item(after, wanted[i]);
        else
            move_item(existing, existing < after ? after - 1 : after);
    }
}

void ProcessTableModel::refresh_headings() {
    // Announces every column header, so the view asks heading() again for each one.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void ProcessRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Selected rows skip the tag fill so that the style's selection colour shows.
    if (!(option.state & QStyle::State_Selected)) {
        const QVariant fill = index.data(Qt::BackgroundRole);
        if (fill.canConvert<QBrush>()) painter->fillRect(option.rect, fill.value<QBrush>());
    }
    // The base class then paints the text over the fill.
    QStyledItemDelegate::paint(painter, option, index);
}

}  // namespace velmora::ui
