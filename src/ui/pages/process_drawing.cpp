/*
 * Draws the process page's canvases: metric cards, the CPU, RAM and GPU history chart, and the
 * details panel for the selected process. Each drawing function clears its canvas inside
 * retained_draw and paints everything again from the palette and the values passed in, so repeated
 * calls leave no stale items. The details helpers merge a JSON details object with the listed
 * process row. The JSON value wins, and "-" is shown when both sources are empty.
 */
#include "ui/pages/process_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/app/format.h"
#include "core/processes/process_metrics.h"
#include "ui/draw/kit.h"

namespace velmora::ui {

namespace {

// Looks up a palette colour by key as a QString.
QString col(const Colors& colors, const char* key) {
    return QString::fromStdString(colors[key]);
}

// A details value as text: strings as they are, numbers written out; anything
// else, or an empty string, is absent.
QString json_text(const Json& details, const char* key) {
    if (!details.is_object()) return {};
    auto found = details.find(key);
    if (found == details.end()) return {};
    if (found->is_string()) return QString::fromStdString(found->get<std::string>()).trimmed();
    if (found->is_number_integer()) return QString::number(found->get<long long>());
    if (found->is_number()) return QString::number(found->get<double>());
    return {};
}

// Numbers are truncated through double, so 3.9 gives 3. A string must parse as a whole integer
// after trimming, so "3.9" gives 0. Missing keys, non-objects and other types also give 0.
long long json_count(const Json& details, const char* key) {
    if (!details.is_object()) return 0;
    auto found = details.find(key);
    if (found == details.end()) return 0;
    if (found->is_number()) return static_cast<long long>(found->get<double>());
    if (found->is_string()) {
        bool ok = false;
        const long long n = QString::fromStdString(found->get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

// Returns the first non-empty choice, or "-". Callers pass trimmed values, so a blank value counts
// as empty.
QString first_of(std::initializer_list<QString> choices) {
    for (const QString& c : choices)
        if (!c.isEmpty()) return c;
    return "-";
}

}  // namespace

// Rounds the value to a whole number with round_half_even: a cpu value of 41.7 shows as "42%". The
// processes count has no percent sign.
QString process_metric_text(const std::string& key, double value) {
    const long long whole = round_half_even(value);
    return key == "processes" ? QString::number(whole) : QString("%1%").arg(whole);
}

// Maps a percentage to a bar length of 0 to 42 pixels. Non-finite values become 0, and
// out-of-range values are clamped. For example, 50 gives floor(21.0) = 21, 99 gives floor(41.58) =
// 41, and only 100 fills all 42.
int process_metric_bar(double value) {
    const double v = std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 100.0);
    return static_cast<int>(std::floor(42.0 * v / 100.0));
}

void draw_process_metric_card(Canvas& c, const Colors& colors, const std::string& key, const QString& label,
                              double value) {
    // Widths below 120 are drawn as 120.
    const double w = std::max(120, c.width());
    // The processes card always uses the accent colour. Other keys take their METRIC_COLORS entry,
    // or accent when the key has none.
    const QString color = key == "processes"           ? col(colors, "accent")
                          : METRIC_COLORS().count(key) ? QString::fromStdString(METRIC_COLORS().at(key))
                                                       : col(colors, "accent");
    retained_draw(&c, [&] {
        c.delete_items("all");
        _rounded_rect(c, 1, 3, w - 1, 43, 11,
                      {{"fill", col(colors, "card")}, {"outline", col(colors, "soft_outline")}});
        _rounded_rect(c, 9, 11, 13, 35, 2, {{"fill", color}});
        c.create_text(22, 14,
                      {{"text", label},
                       {"anchor", "w"},
                       {"fill", col(colors, "muted")},
                       {"font", FontDesc{"Segoe UI", 8, "bold"}},
                       {"tags", "label"}});
        c.create_text(22, 31,
                      {{"text", process_metric_text(key, value)},
                       {"anchor", "w"},
                       {"fill", col(colors, "text")},
                       {"font", FontDesc{"Segoe UI", 12, "bold"}},
                       {"tags", "value"}});
        // The processes card is a plain count, so it gets no track and no bar.
        if (key == "processes") return;
        // The track spans 42 px (w - 54 to w - 12), matching process_metric_bar's full length, so
        // 100% fills it exactly.
        _rounded_rect(c, w - 54, 31, w - 12, 37, 3, {{"fill", col(colors, "input")}, {"tags", "track"}});
        const int filled = process_metric_bar(value);
        // A zero-length bar is skipped rather than drawn as an empty rectangle.
        if (filled > 0) _rounded_rect(c, w - 54, 31, w - 54 + filled, 37, 3, {{"fill", color}, {"tags", "bar"}});
    });
}

void draw_process_history(Canvas& c, const Colors& colors, const MetricHistory& history) {
    // Sizes below 180 by 96 are drawn at those minimums.
    const double w = std::max(180, c.width());
    const double h = std::max(96, c.height());
    static const std::array<std::pair<const char*, const char*>, 3> bands = {
        {{"cpu", "CPU"}, {"ram", "RAM"}, {"gpu", "GPU"}}};
    retained_draw(&c, [&] {
        c.delete_items("all");
        _rounded_rect(c, 1, 1, w - 1, h - 1, 12,
                      {{"fill", col(colors, "input")}, {"outline", col(colors, "soft_outline")}});
        // Three bands share the height minus 24 px. At h = 96 each band is 24 px, and its baseline
        // sits max(8, 24 - 12) = 12 below its top: 26 for the first band.
        const double band = (h - 24) / 3;
        for (std::size_t i = 0; i < bands.size(); ++i) {
            const auto& [key, label] = bands[i];
            const double top = 14 + static_cast<double>(i) * band;
            const double bottom = top + std::max(8.0, band - 12);
            const QString color = QString::fromStdString(METRIC_COLORS().at(key));
            c.create_text(
                12, (top + bottom) / 2,
                {{"text", label}, {"anchor", "w"}, {"fill", color}, {"font", FontDesc{"Segoe UI", 8, "bold"}}});
            // The baseline runs from x = 54, past the label, to 14 px short of the right edge.
            c.create_line({54, bottom, w - 14, bottom}, {{"fill", col(colors, "line")}, {"width", 1}});
            std::vector<std::optional<double>> values;
            // A key missing from history leaves `values` empty. The label and baseline are still
            // drawn.
            if (auto found = history.find(key); found != history.end())
                values.assign(found->second.begin(), found->second.end());
            // Points are fitted between 3 px below the band's top and 2 px above its baseline.
            const auto points = processes::history_points(values, w, top + 3, bottom - 2);
            // Fewer than two points cannot form a line, so the curve is skipped.
            if (points.size() < 2) continue;
            // create_line takes flat x, y pairs.
            std::vector<double> flat;
            flat.reserve(points.size() * 2);
            for (const auto& [x, y] : points) {
                flat.push_back(x);
                flat.push_back(y);
            }
            c.create_line(std::move(flat), {{"fill", color}, {"width", 1.5}, {"tags", QString("history-%1").arg(key)}});
        }
    });
}

DetailsLines process_details_lines(const processes::ListedProcess& row, const Json& details) {
    DetailsLines lines;
    lines.publisher = first_of({json_text(details, "Publisher"), QString::fromStdString(row.publisher).trimmed()});
    lines.signature = first_of({json_text(details, "Signature")});
    lines.runtime = first_of({json_text(details, "Runtime")});
    // A JSON thread count that is 0 or missing falls back to the row's count. When that is also 0,
    // "-" is shown.
    const long long script_threads = json_count(details, "Threads");
    lines.threads = script_threads != 0 ? QString::number(script_threads)
                    : row.threads != 0  ? QString::number(row.threads)
                                        : QString("-");
    const QString path = first_of({json_text(details, "Path"), QString::fromStdString(row.path).trimmed()});
    // The path is chosen from the JSON or the row first, then shortened for display.
    lines.path = QString::fromStdString(processes::shorten_process_path(path.toStdString()));
    return lines;
}

void draw_process_details(Canvas& c, const Colors& colors, const DetailsTexts& texts,
                          const processes::ListedProcess* selected, const Json& details) {
    // Sizes below 260 by 220 are drawn at those minimums.
    const double w = std::max(260, c.width());
    const double h = std::max(220, c.height());
    retained_draw(&c, [&] {
        c.delete_items("all");
        _rounded_rect(c, 1, 1, w - 1, h - 1, 12,
                      {{"fill", col(colors, "input")}, {"outline", col(colors, "soft_outline")}});
        // With no process selected, only the frame and the hint are drawn.
        if (!selected) {
            c.create_text(14, 24,
                          {{"text", texts.hint},
                           {"anchor", "w"},
                           {"fill", col(colors, "muted")},
                           {"font", FontDesc{"Segoe UI", 9, ""}},
                           {"tags", "hint"}});
            return;
        }
        const processes::ListedProcess& row = *selected;
        _rounded_rect(c, 12, 12, 48, 48, 10,
                      {{"fill", col(colors, "card_soft")},
                       {"outline", row.vendor == "Windows" ? QString("#3b82f6") : col(colors, "accent")}});
        c.create_text(30, 30,
                      {{"text", QString::fromStdString(row.icon)},
                       {"fill", col(colors, "text")},
                       {"font", FontDesc{"Segoe UI", 8, "bold"}},
                       {"tags", "badge"}});
        c.create_text(58, 18,
                      {{"text", QString::fromStdString(row.name)},
                       {"anchor", "w"},
                       {"fill", col(colors, "text")},
                       {"font", FontDesc{"Segoe UI", 10, "bold"}},
                       {"tags", "name"}});
        c.create_text(58, 38,
                      {{"text", QString::fromStdString(processes::process_summary(row))},
                       {"anchor", "w"},
                       {"fill", col(colors, "muted")},
                       {"font", FontDesc{"Segoe UI", 8, ""}},
                       {"tags", "summary"}});
        const DetailsLines lines = process_details_lines(row, details);
        const std::array<std::pair<QString, QString>, 5> rows = {{{texts.publisher, lines.publisher},
                                                                  {texts.signature, lines.signature},
                                                                  {texts.runtime, lines.runtime},
                                                                  {texts.threads, lines.threads},
                                                                  {texts.path, lines.path}}};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The path line sits 8 px below the four others.
            const double y = 68 + static_cast<double>(i) * 22 + (i == 4 ? 8 : 0);
            c.create_text(12, y,
                          {{"text", rows[i].first + " :"},
                           {"anchor", "w"},
                           {"fill", col(colors, "muted")},
                           {"font", FontDesc{"Segoe UI", 8, "bold"}},
                           {"tags", "label"}});
            // Values start at x = 142 and wrap at w - 154, never below 20, which leaves a 12 px
            // right margin.
            c.create_text(142, y,
                          {{"text", rows[i].second},
                           {"anchor", "w"},
                           {"fill", col(colors, "subtext")},
                           {"font", FontDesc{"Segoe UI", 8, ""}},
                           {"width", std::max(20.0, w - 154)},
                           {"tags", "value"}});
        }
    });
}

}  // namespace velmora::ui
