#pragma once

#include <QDialog>
#include <QPointer>

#include <filesystem>
#include <optional>

#include "core/uninstaller/information.h"
#include "core/uninstaller/program_record.h"

class QPlainTextEdit;
class QLabel;

namespace velmora {
class Colors;
struct WorkArea;
}  // namespace velmora

namespace velmora::ui {

// "Informations sur le logiciel": one program's fields in a read-only text,
// with a copy button. The window remembers its normal placement in the app data
// folder and restores it, fitted into the work area, the next time.
class SoftwareInfoWindow : public QDialog {
    Q_OBJECT
public:
    // `work_area` may be null (the default size is kept).
    SoftwareInfoWindow(QWidget* parent, uninstaller::ProgramRecord record, const Colors& colors, bool dark_theme,
                       std::filesystem::path data_dir, const WorkArea* work_area);
    // Writes the recorded placement (failures are ignored).
    ~SoftwareInfoWindow() override;

    // Replaces the clipboard with the name, a blank line and the body.
    void copy_information();
    // The placement recorded so far (normal state only).
    const std::optional<uninstaller::WindowGeometry>& recorded() const { return recorded_placement; }

    const uninstaller::ProgramRecord record;
    QPointer<QLabel> heading;
    QPointer<QPlainTextEdit> body;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void record_placement();

    std::filesystem::path data_dir;
    std::optional<uninstaller::WindowGeometry> recorded_placement;
};

}  // namespace velmora::ui
