#pragma once

#include <QFrame>

namespace velmora::ui {

class HalvexApp;

// The processes page and the process loading behind it.
class ProcessMonitor {
public:
    explicit ProcessMonitor(HalvexApp& app);
    ~ProcessMonitor();
    ProcessMonitor(const ProcessMonitor&) = delete;
    ProcessMonitor& operator=(const ProcessMonitor&) = delete;

    // Fills the page frame (at start-up and after every rebuild).
    void build(QFrame* page);

private:
    HalvexApp& app;
};

}  // namespace velmora::ui
