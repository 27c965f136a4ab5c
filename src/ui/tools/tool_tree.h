#pragma once

#include <QStringList>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velmora::ui {

// A table of the tool windows: headings only, no tree column, every column
// left-aligned. Rows have text ids, so that callers can update them in place.
class ToolTree : public QTreeWidget {
    Q_OBJECT
public:
    // `widths` in pixels; a column it lacks gets 140.
    ToolTree(QWidget* parent, std::vector<std::string> columns, const std::map<std::string, QString>& headings,
             const std::map<std::string, int>& widths);

    // Appends a row and returns its id (`iid` when given and free, else a new one).
    QString insert(const QStringList& values, const QString& iid = {});
    // Replaces a row's values; false for an unknown id.
    bool item(const QString& iid, const QStringList& values);
    // One cell by column id; false for an unknown id or column.
    bool set(const QString& iid, const std::string& column, const QString& value);
    QStringList values(const QString& iid) const;
    bool exists(const QString& iid) const { return rows.count(iid) > 0; }
    void delete_row(const QString& iid);
    void clear_rows();
    // Row ids in display order.
    std::vector<QString> get_children() const;
    std::vector<QString> selection() const;
    int column_index(const std::string& column) const;

    // Called with the column id when a heading is clicked.
    std::function<void(const std::string& column)> on_heading;

    const std::vector<std::string> columns;

private:
    std::map<QString, QTreeWidgetItem*> rows;
    int next_row = 1;
};

}  // namespace velmora::ui
