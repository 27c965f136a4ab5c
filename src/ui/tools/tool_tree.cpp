/*
 * A flat table over QTreeWidget whose rows are reached by text ids instead of item pointers.
 * `rows` maps each id to its item, and each item also carries its id and tag list in custom data
 * roles, so display-order and selection queries can turn items back into ids, and reordering moves
 * both with the row. Colours come from two layers: a style sheet for the whole table, and per-row
 * brushes that apply_tags recomputes from `tag_colors` whenever a row's tags or a tag's colours
 * change. Cell alignment is kept per column in `alignments` and reapplied each time item() writes
 * a row, so insert() fills its row through item() after registering the id.
 */
#include "ui/tools/tool_tree.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>

#include <algorithm>
#include <set>

#include "core/tools/tool_kit.h"

namespace velmora::ui {

using namespace velmora::tools;

namespace {
// Column 0 of every row holds its id under this role, so get_children() and selection() map items
// back to ids without searching `rows`.
constexpr int ID_ROLE = Qt::UserRole + 1;
// Kept on the item rather than in a side map, so tags travel with the row through reorder().
constexpr int TAGS_ROLE = Qt::UserRole + 2;
constexpr int DEFAULT_COLUMN_WIDTH = 140;
}  // namespace

// `alignments` is sized from `columns`, which works only because `columns` is declared before it
// in the class.
ToolTree::ToolTree(QWidget* parent, std::vector<std::string> columns_, const std::map<std::string, QString>& headings,
                   const std::map<std::string, int>& widths)
    : QTreeWidget(parent), columns(std::move(columns_)), alignments(columns.size(), Qt::AlignLeft | Qt::AlignVCenter) {
    setObjectName("tool_tree");
    setRootIsDecorated(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setColumnCount(static_cast<int>(columns.size()));
    QStringList labels;
    for (const auto& id : columns) {
        auto h = headings.find(id);
        // A column with no heading shows its own id as the label.
        labels << (h == headings.end() ? QString::fromStdString(id) : h->second);
    }
    setHeaderLabels(labels);
    for (int i = 0; i < columnCount(); ++i) {
        auto w = widths.find(columns[static_cast<std::size_t>(i)]);
        // For example, widths {"name": 300} on columns {name, size} gives name 300 px and size 140
        // px.
        setColumnWidth(i, w == widths.end() ? DEFAULT_COLUMN_WIDTH : w->second);
        headerItem()->setTextAlignment(i, Qt::AlignLeft | Qt::AlignVCenter);
    }
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(true);
    // The header reports a section index; it is bounds-checked and turned into the column id, and
    // nothing happens while `on_heading` is unset.
    connect(header(), &QHeaderView::sectionClicked, this, [this](int index) {
        if (on_heading && index >= 0 && index < static_cast<int>(columns.size()))
            on_heading(columns[static_cast<std::size_t>(index)]);
    });
    // The constructor starts from the tool windows' dark palette; set_colors() replaces the whole
    // sheet.
    setStyleSheet(sheet(FIELD_BG, TEXT, HEADING_BG, BLUE));
}

QString ToolTree::sheet(const QString& background, const QString& text, const QString& heading_background,
                        const QString& selected) const {
    // Placeholders: %1 table background, %2 text, %3 heading background, %4 selected row. The
    // four-argument arg() fills all of them in one pass, so a colour string is never substituted
    // into again.
    return QString(
               "QTreeView { background-color: %1; color: %2; border: none; font-family: \"Segoe UI\", "
               "\"Noto Sans\", \"DejaVu Sans\"; font-size: 9pt; }\n"
               "QTreeView::item { height: 28px; border: none; }\n"
               "QTreeView::item:selected { background-color: %4; color: #ffffff; }\n"
               "QHeaderView { background-color: %3; border: none; }\n"
               "QHeaderView::section { background-color: %3; color: %2; font-weight: bold; "
               "font-size: 9pt; border: none; padding: 6px 8px; }\n")
        .arg(background, text, heading_background, selected);
}

void ToolTree::set_colors(const QString& background, const QString& text, const QString& heading_background,
                          const QString& selected) {
    setStyleSheet(sheet(background, text, heading_background, selected));
}

void ToolTree::set_column_alignment(const std::string& column, Qt::Alignment alignment) {
    // An unknown column is ignored. The stored alignment is what item() applies, so rows written
    // later follow it as well as those updated here.
    const int index = column_index(column);
    if (index < 0) return;
    alignments[static_cast<std::size_t>(index)] = alignment;
    headerItem()->setTextAlignment(index, alignment);
    for (auto& [id, row] : rows) row->setTextAlignment(index, alignment);
}

void ToolTree::set_stretch(const std::vector<std::string>& stretched, int minimum) {
    // Only the named columns stretch; the last-section stretch set in the constructor is turned
    // off, and every other column goes back to interactive. For example, columns {name, size,
    // date} with stretched {name} make name fill the leftover width.
    header()->setMinimumSectionSize(minimum);
    header()->setStretchLastSection(false);
    for (int i = 0; i < columnCount(); ++i) {
        const bool stretch =
            std::find(stretched.begin(), stretched.end(), columns[static_cast<std::size_t>(i)]) != stretched.end();
        header()->setSectionResizeMode(i, stretch ? QHeaderView::Stretch : QHeaderView::Interactive);
    }
}

void ToolTree::tag_configure(const QString& tag, const QString& background, const QString& foreground) {
    // Reconfiguring a tag changes its colours in place without moving it in `tag_colors`, so its
    // priority stays where it was first configured. Every row is recoloured because any of them
    // may carry the tag.
    auto found =
        std::find_if(tag_colors.begin(), tag_colors.end(), [&](const auto& entry) { return entry.first == tag; });
    if (found == tag_colors.end()) {
        tag_colors.push_back({tag, {background, foreground}});
    } else {
        found->second = {background, foreground};
    }
    for (auto& [id, row] : rows) apply_tags(row);
}

void ToolTree::set_tags(const QString& iid, const QStringList& tags) {
    auto found = rows.find(iid);
    // An unknown id is ignored.
    if (found == rows.end()) return;
    found->second->setData(0, TAGS_ROLE, tags);
    apply_tags(found->second);
}

QStringList ToolTree::tags(const QString& iid) const {
    auto found = rows.find(iid);
    return found == rows.end() ? QStringList() : found->second->data(0, TAGS_ROLE).toStringList();
}

// Walks the tags in configuration order, and each matching tag overwrites only the colours it
// sets. For example, "warn" (background red, no foreground) configured before "sel" (no
// background, foreground white) gives a row with both tags a red background and white text. With
// no match, both roles are cleared on every column.
void ToolTree::apply_tags(QTreeWidgetItem* row) {
    const QStringList tags = row->data(0, TAGS_ROLE).toStringList();
    QString background, foreground;
    for (const auto& [tag, colors] : tag_colors) {
        if (!tags.contains(tag)) continue;
        if (!colors.background.isEmpty()) background = colors.background;
        if (!colors.foreground.isEmpty()) foreground = colors.foreground;
    }
    for (int i = 0; i < columnCount(); ++i) {
        row->setData(i, Qt::BackgroundRole, background.isEmpty() ? QVariant() : QVariant(QBrush(QColor(background))));
        row->setData(i, Qt::ForegroundRole, foreground.isEmpty() ? QVariant() : QVariant(QBrush(QColor(foreground))));
    }
}

// takeChildren() detaches the items without deleting them. Named ids come first in the given
// order, with duplicates and unknown ids skipped through `placed`, then the rest in their old
// relative order. For example, rows A, B, C with ids {C, X, C} become C, A, B.
void ToolTree::reorder(const std::vector<QString>& ids) {
    // Taking every row out and putting them back is linear; moving one row at a
    // time would cost a pass over the table per row.
    const QList<QTreeWidgetItem*> current = invisibleRootItem()->takeChildren();
    QList<QTreeWidgetItem*> ordered;
    ordered.reserve(current.size());
    std::set<QTreeWidgetItem*> placed;
    for (const auto& id : ids) {
        auto found = rows.find(id);
        if (found != rows.end() && placed.insert(found->second).second) ordered.push_back(found->second);
    }
    for (auto* row : current) {
        if (!placed.count(row)) ordered.push_back(row);
    }
    addTopLevelItems(ordered);
}

int ToolTree::column_index(const std::string& column) const {
    // A linear search; -1 means no such column.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == column) return static_cast<int>(i);
    }
    return -1;
}

// A new id is made when `iid` is empty or already used, so an existing row is never overwritten.
// Generated ids are "I" plus the counter padded to at least three digits, skipping any a caller
// already took. For example, with "I002" inserted by hand, the next two generated ids are I001 and
// I003. The counter is never rewound, so deleted ids are not generated again.
QString ToolTree::insert(const QStringList& values, const QString& iid) {
    QString id = iid;
    if (id.isEmpty() || rows.count(id)) {
        do {
            id = QString("I%1").arg(next_row++, 3, 10, QChar('0'));
        } while (rows.count(id));
    }
    // Constructing the item with the tree as parent appends it as the last top-level row, owned by
    // the tree.
    auto* row = new QTreeWidgetItem(this);
    row->setData(0, ID_ROLE, id);
    rows[id] = row;
    item(id, values);
    return id;
}

bool ToolTree::item(const QString& iid, const QStringList& values) {
    auto found = rows.find(iid);
    if (found == rows.end()) return false;
    // Extra values beyond the column count are dropped, and missing ones leave blank cells.
    for (int i = 0; i < columnCount(); ++i) {
        found->second->setText(i, i < values.size() ? values[i] : QString());
        found->second->setTextAlignment(i, alignments[static_cast<std::size_t>(i)]);
    }
    return true;
}

bool ToolTree::set(const QString& iid, const std::string& column, const QString& value) {
    auto found = rows.find(iid);
    const int index = column_index(column);
    if (found == rows.end() || index < 0) return false;
    found->second->setText(index, value);
    return true;
}

QStringList ToolTree::values(const QString& iid) const {
    QStringList out;
    auto found = rows.find(iid);
    if (found == rows.end()) return out;
    for (int i = 0; i < columnCount(); ++i) out << found->second->text(i);
    return out;
}

// Deleting the item also removes it from the tree. The map entry goes too, so the id is free for a
// later insert.
void ToolTree::delete_row(const QString& iid) {
    auto found = rows.find(iid);
    if (found == rows.end()) return;
    delete found->second;
    rows.erase(found);
}

// clear() deletes every item, so the map is emptied at once to leave no dangling pointers.
// `next_row` continues from where it was.
void ToolTree::clear_rows() {
    clear();
    rows.clear();
}

std::vector<QString> ToolTree::get_children() const {
    std::vector<QString> ids;
    for (int i = 0; i < topLevelItemCount(); ++i) ids.push_back(topLevelItem(i)->data(0, ID_ROLE).toString());
    return ids;
}

// Under the single-selection mode set in the constructor, this holds at most one id.
std::vector<QString> ToolTree::selection() const {
    std::vector<QString> ids;
    for (auto* row : selectedItems()) ids.push_back(row->data(0, ID_ROLE).toString());
    return ids;
}

}  // namespace velmora::ui
