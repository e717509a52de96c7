#pragma once
// A push button that shows a colour: filled with it, with a sunken edge.

#include "viewer/chart/GraphTypes.h"

#include <QPushButton>

class CColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit CColorButton(QWidget* parent = nullptr);

    GraphColour colour() const { return colour_; }
    // Stores the colour and repaints.
    void setColour(GraphColour colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GraphColour colour_ = 0xFF0000;
};
