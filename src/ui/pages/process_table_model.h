#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QStyledItemDelegate>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/app/palette.h"
#include "core/processes/process_view.h"

namespace velmora::ui {

// The ten values of a process item, in order.
inline constexpr std::array<const char*, 10> PROCESS_VALUE_KEYS = {"badge", "name",      "cpu",   "ram",  "gpu",
                                                                   "pid",   "publisher", "state", "disk", "network"};
// The columns the table can display, in display order.
inline constexpr std::array<const char*, 7> PROCESS_COLUMNS = {"name", "cpu", "ram", "gpu", "disk", "network", "pid"};

// Index of a column key in PROCESS_COLUMNS, or -1.
int process_column_index(const std::string& column);
// Index of a column key in the item values, or -1.
int process_value_index(const std::string& column);

// Changes made to the items, for tests and benchmarks of in-place rendering.
struct ProcessTableCounters {
    long cells = 0, tags = 0, moves = 0, inserts = 0, removals = 0;
    bool operator==(const ProcessTableCounters&) const = default;
};

// The process table's items: an id ("process-<pid>"), ten values and tags
// ("even"/"odd", "pid:<pid>", "hover"). The view shows seven of the values as
// columns; the tags give the row colour. Updates are in place and emit only
// what changed, so the view keeps its selection and scroll position.
class ProcessTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Item {
        QString id;
        QStringList values;
        QStringList tags;
    };

    // Headings come from `heading(column key)`; colours from the live palette.
    ProcessTableModel(const Colors& colors, std::function<QString(const std::string&)> heading,
                      QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Updates the items in place to show `rows` in this order: unchanged cells,
    // tags and positions are left alone; items of processes no longer listed go.
    void render(const std::vector<processes::ListedProcess>& rows);

    // Item access by position or id (-1 when absent).
    int size() const { return static_cast<int>(items.size()); }
    const Item& at(int row) const { return items.at(static_cast<std::size_t>(row)); }
    int row_of(const QString& id) const { return positions.value(id, -1); }
    std::vector<QString> ids() const;

    void set_values(int row, const QStringList& values);
    void set_tags(int row, const QStringList& tags);
    // Adds or removes one tag of one item.
    void set_tag(int row, const QString& tag, bool on);
    void insert_item(int row, Item item);
    void move_item(int from, int to);
    void remove_item(int row);

    // Headings changed (language switch).
    void refresh_headings();

    const ProcessTableCounters& counters() const { return count; }
    void reset_counters() { count = {}; }

    static QString item_id(long long pid) { return QString("process-%1").arg(pid); }
    static QStringList item_values(const processes::ListedProcess& row);

private:
    void reindex(int from, int to);

    const Colors& colors;
    std::function<QString(const std::string&)> heading;
    std::vector<Item> items;
    QHash<QString, int> positions;
    ProcessTableCounters count;
};

// Paints each row's tag colour under the cell, so that the colours show
// whatever the style sheet does with item backgrounds; selected rows keep the
// selection colour.
class ProcessRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace velmora::ui
