#pragma once

// The drawn parts of the processes page: metric cards, the history and the
// details pane. Each draws through a retained pass, so an unchanged redraw
// changes no item.
#include <QString>

#include <map>
#include <string>
#include <vector>

#include "core/app/config.h"
#include "core/app/palette.h"
#include "core/processes/process_view.h"
#include "ui/widgets/canvas.h"

namespace velmora::ui {

// Histories of cpu, ram and gpu, oldest first.
using MetricHistory = std::map<std::string, std::vector<double>>;

// The card's value text: "processes" as a whole number, the others as a
// rounded percentage ("42%").
QString process_metric_text(const std::string& key, double value);
// Filled width of a card's bar: ⌊42 × value / 100⌋ with the value clamped to 0–100.
int process_metric_bar(double value);

void draw_process_metric_card(Canvas& canvas, const Colors& colors, const std::string& key, const QString& label,
                              double value);

// Three bands, cpu, ram and gpu, each with its polyline once it has two values.
void draw_process_history(Canvas& canvas, const Colors& colors, const MetricHistory& history);

struct DetailsTexts {
    QString hint, publisher, signature, runtime, threads, path;
};

// The value lines of the pane, from the details script's map and the row.
struct DetailsLines {
    QString publisher, signature, runtime, threads, path;
};
DetailsLines process_details_lines(const processes::ListedProcess& row, const Json& details);

// `selected` null: the hint. `details` may be an empty object.
void draw_process_details(Canvas& canvas, const Colors& colors, const DetailsTexts& texts,
                          const processes::ListedProcess* selected, const Json& details);

}  // namespace velmora::ui
