#include "ui/tools/tool_tree.h"

#include <QHeaderView>

#include "core/tools/tool_kit.h"

namespace velmora::ui {

using namespace velmora::tools;

namespace {
constexpr int ID_ROLE = Qt::UserRole + 1;
constexpr int DEFAULT_COLUMN_WIDTH = 140;
}  // namespace

ToolTree::ToolTree(QWidget* parent, std::vector<std::string> columns_, const std::map<std::string, QString>& headings,
                   const std::map<std::string, int>& widths)
    : QTreeWidget(parent), columns(std::move(columns_)) {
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
        labels << (h == headings.end() ? QString::fromStdString(id) : h->second);
    }
    setHeaderLabels(labels);
    for (int i = 0; i < columnCount(); ++i) {
        auto w = widths.find(columns[static_cast<std::size_t>(i)]);
        setColumnWidth(i, w == widths.end() ? DEFAULT_COLUMN_WIDTH : w->second);
        headerItem()->setTextAlignment(i, Qt::AlignLeft | Qt::AlignVCenter);
    }
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int index) {
        if (on_heading && index >= 0 && index < static_cast<int>(columns.size()))
            on_heading(columns[static_cast<std::size_t>(index)]);
    });
    setStyleSheet(QString("QTreeView { background-color: %1; color: %2; border: none; font-family: \"Segoe UI\", "
                          "\"Noto Sans\", \"DejaVu Sans\"; font-size: 9pt; }\n"
                          "QTreeView::item { height: 28px; border: none; }\n"
                          "QTreeView::item:selected { background-color: %4; color: #ffffff; }\n"
                          "QHeaderView { background-color: %3; border: none; }\n"
                          "QHeaderView::section { background-color: %3; color: %2; font-weight: bold; "
                          "font-size: 9pt; border: none; padding: 6px 8px; }\n")
                      .arg(FIELD_BG, TEXT, HEADING_BG, BLUE));
}

int ToolTree::column_index(const std::string& column) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == column) return static_cast<int>(i);
    }
    return -1;
}

QString ToolTree::insert(const QStringList& values, const QString& iid) {
    QString id = iid;
    if (id.isEmpty() || rows.count(id)) {
        do {
            id = QString("I%1").arg(next_row++, 3, 10, QChar('0'));
        } while (rows.count(id));
    }
    auto* row = new QTreeWidgetItem(this);
    row->setData(0, ID_ROLE, id);
    rows[id] = row;
    item(id, values);
    return id;
}

bool ToolTree::item(const QString& iid, const QStringList& values) {
    auto found = rows.find(iid);
    if (found == rows.end()) return false;
    for (int i = 0; i < columnCount(); ++i) {
        found->second->setText(i, i < values.size() ? values[i] : QString());
        found->second->setTextAlignment(i, Qt::AlignLeft | Qt::AlignVCenter);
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

void ToolTree::delete_row(const QString& iid) {
    auto found = rows.find(iid);
    if (found == rows.end()) return;
    delete found->second;
    rows.erase(found);
}

void ToolTree::clear_rows() {
    clear();
    rows.clear();
}

std::vector<QString> ToolTree::get_children() const {
    std::vector<QString> ids;
    for (int i = 0; i < topLevelItemCount(); ++i) ids.push_back(topLevelItem(i)->data(0, ID_ROLE).toString());
    return ids;
}

std::vector<QString> ToolTree::selection() const {
    std::vector<QString> ids;
    for (auto* row : selectedItems()) ids.push_back(row->data(0, ID_ROLE).toString());
    return ids;
}

}  // namespace velmora::ui
