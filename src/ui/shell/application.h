#pragma once

#include <QApplication>

#include <string>
#include <vector>

namespace velmora::ui {

// The application object whose event dispatch catches what a UI callback throws,
// so that one failing handler is reported instead of ending the program.
class VelmoraApplication : public QApplication {
public:
    VelmoraApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
    // When on, failures are collected; when off, they are printed and dropped.
    bool collect_errors = false;
    std::vector<std::string> errors;
};

}  // namespace velmora::ui
