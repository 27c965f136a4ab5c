#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::ui {

class HalvexApp;
class Page;

// A page of the main window: key, sidebar labels and icon, and how to make it.
struct PageEntry {
    std::string key;
    const char* label_fr;
    const char* label_en;
    std::string icon;
    // Makes the page once, when the window is built; it gets the window as its
    // host and the window's shared features it needs.
    std::function<std::unique_ptr<Page>(HalvexApp& app)> make;
    // When the page's first_load() runs after start, in ms (none: no first load).
    std::optional<int> first_load_ms = std::nullopt;
};

// The ten pages in sidebar order.
std::vector<PageEntry> default_pages();
// The alias table of page keys.
std::string _canonical_page_key(const std::string& key);

}  // namespace velmora::ui
