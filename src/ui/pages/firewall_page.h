#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/cancel.h"
#include "core/network/firewall.h"
#include "ui/base/worker_threads.h"
#include "ui/pages/page.h"

class QFrame;
class QLabel;

namespace velmora::ui {

class SoftButton;
class ToolTree;

// The firewall page: every block rule of the Windows Firewall, the program's own
// rules first in the accent colour, and the three changes (block a file, block
// every executable of a folder, delete the selected rule), each an elevated job
// followed by a fresh read. Where there is no Windows Firewall it says so and
// runs nothing.
//
// Reads and folder walks run on workers; their results come back to the UI
// thread. The rule list, the loaded flag and the sort survive rebuilds.
class FirewallPage : public Page {
public:
    static constexpr int SPINNER_MS = 140;
    // A refresh asked for during a read starts this long after it is shown.
    static constexpr int PENDING_REFRESH_MS = 300;
    // Showing the page starts the first read this long after.
    static constexpr int SHOW_READ_MS = 20;
    static constexpr const char* COLUMNS[] = {"folder", "app", "path", "direction", "enabled", "name"};

    explicit FirewallPage(PageHost& host);
    // Ends a folder walk and joins the workers; what they post is dropped.
    ~FirewallPage() override;
    FirewallPage(const FirewallPage&) = delete;
    FirewallPage& operator=(const FirewallPage&) = delete;

    // Page.
    void build(QFrame* frame) override;
    void on_show(bool resource_view) override;
    void before_rebuild() override;
    void first_load() override;
    bool settled() const override { return !firewall_loading && !walking; }

    // Reads the rules on a worker and shows them (one read at a time; a refresh
    // asked for meanwhile runs once, after it).
    void refresh_firewall_rules_async();
    // Shows a read's list, or keeps the previous one with the failure line.
    void apply_firewall_rules(std::vector<network::FirewallRule> rules, const std::optional<std::string>& error = {});
    // Heading click: sorts the rows by that column (the same column toggles).
    void sort_firewall_rules(const std::string& column);
    void block_firewall_file();
    void block_firewall_folder();
    void delete_selected_firewall_rule();
    // The elevated job of the block script, then a fresh read.
    void run_firewall_block_rules(const std::vector<std::string>& paths);

    // What the page shows, for tests.
    const std::vector<network::FirewallRule>& firewall_rules() const { return rules; }
    QString status_text() const { return status; }
    QString loading_text() const;
    ToolTree* table() const;
    // The rule behind a table row.
    const network::FirewallRule* rule_of_row(const QString& iid) const;
    bool available() const;

    bool firewall_loaded = false;
    bool firewall_loading = false;
    bool _firewall_refresh_pending = false;
    bool walking = false;
    int firewall_spinner_index = 0;
    network::FirewallSort _firewall_sort;

private:
    void set_status(const QString& text);
    void start_spinner();
    void stop_spinner();
    void spin();
    void fill_table();
    // Refuses a change before any dialog: no firewall here, or a job runs.
    bool refused();
    void info(const QString& text);
    std::optional<std::filesystem::path> windows_dir() const;
    void ask_and_block_folder(const QString& folder, const std::vector<std::string>& paths);

    PageHost& app;
    std::vector<network::FirewallRule> rules;
    std::map<QString, network::FirewallRule> row_rules;
    QString status;

    QPointer<QFrame> page;
    QPointer<ToolTree> tree;
    QPointer<QLabel> loading_label, status_label;
    QTimer spinner;
    CancelToken cancel = CancelToken::make();
    // Parent of the posts from workers: they are dropped once the page is gone.
    std::unique_ptr<QObject> guard;
    // Last member: its end joins the workers.
    WorkerThreads workers;
};

}  // namespace velmora::ui
