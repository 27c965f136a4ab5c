#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <vector>

#include "core/tools/startup_items.h"

class QLabel;
class QWidget;

namespace velmora {
class Registry;
}

namespace velmora::ui {

class Dialogs;
class PageHost;
class ToolButton;
class ToolTree;
struct ToolWindow;

// The startup manager window's content and behaviour: the list of what starts at
// logon and the switch of the current user's entries. Owned by its window.
class StartupManager : public QObject {
    Q_OBJECT
public:
    // Fills the window's content card; `registry` and `folders` may be null (nothing listed from them).
    StartupManager(const ToolWindow& frame, Registry* registry, tools::StartupFolders* folders, Dialogs* dialogs);
    ~StartupManager() override;

    // Reads the list again.
    void refresh();
    // "Activer" (true) or "Désactiver" (false) on the first selected row.
    void switch_selected(bool enabled);
    // The item a row shows, or null.
    const tools::StartupItem* item_of(const QString& row) const;

    QPointer<QWidget> window;
    ToolTree* tree = nullptr;
    QLabel* status = nullptr;
    ToolButton* enable_button = nullptr;
    ToolButton* disable_button = nullptr;
    ToolButton* refresh_button = nullptr;
    std::vector<tools::StartupItem> items;

private:
    Registry& registry_in_use();
    tools::StartupFolders& folders_in_use();

    Registry* registry;
    tools::StartupFolders* folders;
    Dialogs* dialogs;
    // Stand-ins when the program has no registry or folders wired (nothing to list).
    std::unique_ptr<Registry> empty_registry;
    std::unique_ptr<tools::StartupFolders> no_folders;
    std::map<QString, std::size_t> row_items;
};

// Opens the startup manager over the host's window; the list is read at once.
StartupManager* open_startup_manager(PageHost& host);

}  // namespace velmora::ui
