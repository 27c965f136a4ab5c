#pragma once

#include <QStringList>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace velmora::ui {

// A table of the tool windows and pages: headings only, no tree column, columns
// left-aligned unless set otherwise. Rows have text ids, so that callers can
// update them in place, and tags that give them colours (the last configured
// tag wins where two set the same colour).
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

    // Alignment of a column's heading and cells (rows made later too).
    void set_column_alignment(const std::string& column, Qt::Alignment alignment);
    // Columns that take the width left over (and give it back when narrow);
    // the others keep their widths. No column gets narrower than `minimum`.
    void set_stretch(const std::vector<std::string>& stretched, int minimum);
    // The table's own colours instead of the tool windows' dark ones.
    void set_colors(const QString& background, const QString& text, const QString& heading_background,
                    const QString& selected);
    // A tag's colours; an empty one leaves that colour to other tags.
    void tag_configure(const QString& tag, const QString& background, const QString& foreground);
    void set_tags(const QString& iid, const QStringList& tags);
    QStringList tags(const QString& iid) const;
    // Puts the rows in this order (unknown ids are passed over; rows not named
    // keep their places after them). Values, tags and colours move with them.
    void reorder(const std::vector<QString>& ids);

    // Called with the column id when a heading is clicked.
    std::function<void(const std::string& column)> on_heading;

    const std::vector<std::string> columns;

private:
    struct TagColors {
        QString background, foreground;
    };
    void apply_tags(QTreeWidgetItem* row);
    QString sheet(const QString& background, const QString& text, const QString& heading_background,
                  const QString& selected) const;

    std::map<QString, QTreeWidgetItem*> rows;
    std::vector<Qt::Alignment> alignments;
    // In configuration order.
    std::vector<std::pair<QString, TagColors>> tag_colors;
    int next_row = 1;
};

}  // namespace velmora::ui
