#pragma once
// The trackbars of the viewer: the cursor slider above the plot (role 0) and
// the history slider of the readings form (role 1). They act when the mouse
// button is released, so dragging does not recompute the read-outs on every
// step. Keys and the mouse wheel are swallowed so that the slider's position
// never drifts away from the chart's cursor or page (space reaches the
// window's start/stop shortcut before the slider sees it).

#include <QSlider>

#include <functional>

class CPlotSlider : public QSlider {
    Q_OBJECT
public:
    enum Role { CursorRole = 0, HistoryRole = 1 };

    explicit CPlotSlider(Role role, QWidget* parent = nullptr);

    Role role() const { return role_; }
    int lastPosition() const { return lastPosition_; }

    // Called with the position when the left button is released.
    void setReleaseHandler(std::function<void(int position)> handler) { onRelease_ = std::move(handler); }

    // Moves the position one step right (clamped to the range), as the
    // trackbar's "position + 1" does.
    void stepRight();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    Role role_;
    int lastPosition_ = 0;
    std::function<void(int)> onRelease_;
};
