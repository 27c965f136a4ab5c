/*
 * Lists the programs launched at logon and switches them on or off. refresh() reads the items from
 * the registry and startup folders through _startup_items, rebuilds the tree and maps each
 * returned row key to its item index. switch_selected() looks the selected row up in that map,
 * applies the change, reloads the list and selects the same entry again by its identity. With no
 * registry or folders supplied, reads fall back to an empty MemoryRegistry and a NoStartupFolders
 * built on first use, through registry_in_use() and folders_in_use().
 */
#include "ui/tools/startup_manager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/registry/memory_registry.h"
#include "ui/base/app_services.h"
#include "ui/pages/page.h"
#include "ui/tools/tool_kit.h"
#include "ui/widgets/dialogs.h"

namespace velmora::ui {

using namespace velmora::tools;

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Lists no folders and no files, and answers every rename with an error text instead of touching
// the disk.
class NoStartupFolders : public StartupFolders {
public:
    std::vector<StartupFolder> folders() const override { return {}; }
    std::vector<std::string> files(const std::filesystem::path&) const override { return {}; }
    std::optional<std::string> rename(const std::filesystem::path&, const std::filesystem::path&) override {
        return "aucun dossier de démarrage";
    }
};

}  // namespace

// As a QObject child of the window, the manager is deleted with it; window is a QPointer, and
// switch_selected checks it before using it as a dialog parent.
StartupManager::StartupManager(const ToolWindow& frame, Registry* registry_in, StartupFolders* folders_in,
                               Dialogs* dialogs_in)
    : QObject(frame.window), window(frame.window), registry(registry_in), folders(folders_in), dialogs(dialogs_in) {
    setObjectName("startup_manager");
    QFrame* content = frame.content;
    QVBoxLayout* layout = frame.layout;
    layout->setSpacing(0);
    // Column keys are internal ids; headings and widths are looked up by the same keys.
    tree = _tree(content, {"state", "name", "scope", "command"},
                 {{"state", "État"}, {"name", "Logiciel"}, {"scope", "Portée"}, {"command", "Commande"}},
                 {{"state", 85}, {"name", 180}, {"scope", 140}, {"command", 470}});
    // The window grows to show every column where the screen has room for them.
    tree->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContentsOnFirstShow);
    layout->addWidget(tree, 1);
    layout->addSpacing(S2);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(S1);
    status = new QLabel(content);
    status->setObjectName("startup_status");
    status->setStyleSheet(QString("color: %1; font-size: 8pt;").arg(MUTED));
    status->setWordWrap(true);
    bar->addWidget(status, 1);
    enable_button = _button(
        content, "Activer", [this] { switch_selected(true); }, GREEN);
    disable_button = _button(
        content, "Désactiver", [this] { switch_selected(false); }, RED);
    refresh_button = _button(
        content, "Actualiser", [this] { refresh(); }, "#475569");
    for (ToolButton* button : {enable_button, disable_button, refresh_button}) bar->addWidget(button);
    layout->addLayout(bar);
    refresh();
}

StartupManager::~StartupManager() = default;

// Built on the first call and kept for the manager's life, so every refresh reuses the same empty
// registry.
Registry& StartupManager::registry_in_use() {
    if (registry) return *registry;
    if (!empty_registry) empty_registry = std::make_unique<MemoryRegistry>();
    return *empty_registry;
}

StartupFolders& StartupManager::folders_in_use() {
    if (folders) return *folders;
    if (!no_folders) no_folders = std::make_unique<NoStartupFolders>();
    return *no_folders;
}

// The pointer goes into items and stays valid only until the next refresh() replaces the vector;
// an unknown row key gives null.
const StartupItem* StartupManager::item_of(const QString& row) const {
    auto found = row_items.find(row);
    return found == row_items.end() ? nullptr : &items[found->second];
}

// items, tree and row_items are rebuilt together, so row_items[key] always indexes the current
// items; insert() returns the new row's key.
void StartupManager::refresh() {
    items = _startup_items(registry_in_use(), folders_in_use());
    tree->clear_rows();
    row_items.clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const StartupItem& item = items[i];
        const QString row =
            tree->insert({item.enabled ? "Activé" : "Désactivé", q(item.name), q(item.scope), q(item.command)});
        row_items[row] = i;
    }
    status->setText(q(startup_status_text(items.size())));
}

// Acts only on the first selected row. The item is copied before the switch because refresh()
// replaces items, which would leave chosen dangling.
void StartupManager::switch_selected(bool enabled) {
    const std::vector<QString> selected = tree->selection();
    if (selected.empty()) return;
    const StartupItem* chosen = item_of(selected.front());
    if (!chosen) return;
    const StartupItem item = *chosen;
    QWidget* parent = window ? window.data() : nullptr;
    const StartupSwitchResult result = set_startup_enabled(registry_in_use(), folders_in_use(), item, enabled);
    // An admin-required result is shown as information without reloading; a failure still reloads,
    // and its error appears after the selection is restored.
    if (result.kind == StartupSwitchResult::Kind::admin_required) {
        if (dialogs) dialogs->info(parent, STARTUP_TITLE, q(result.error));
        return;
    }
    refresh();
    // The entry stays selected under its new state.
    const std::string identity = startup_identity(item);
    // Rows come in tree order, so index i matches topLevelItem(i); matching by startup_identity
    // finds the entry even if the reload moved it or changed its state text.
    const std::vector<QString> rows = tree->get_children();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (startup_identity(items[row_items[rows[i]]]) == identity) {
            tree->setCurrentItem(tree->topLevelItem(static_cast<int>(i)));
            break;
        }
    }
    if (result.kind == StartupSwitchResult::Kind::failed && dialogs)
        dialogs->error(parent, STARTUP_TITLE, q(result.error));
}

// The manager belongs to the new window, which deletes itself on close, so the returned pointer
// lives only as long as that window.
StartupManager* open_startup_manager(PageHost& host) {
    const AppServices& services = host.app_services();
    const ToolWindow frame =
        _window(host.dialog_parent(), STARTUP_TITLE, "Activez ou désactivez les logiciels lancés avec Windows.");
    return new StartupManager(frame, services.registry, services.startup_folders, services.dialogs);
}

}  // namespace velmora::ui
