#pragma once

#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

// Keeps controls where a fixed design put them when the window is resized: a control anchored
// to both opposite sides stretches, one anchored to the right or bottom side only moves with
// that side, and one anchored to the left or top side only stays.
class AnchorLayout {
public:
    enum Anchor : unsigned { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    // `designClientSize` is the window's client size that the design bounds refer to.
    explicit AnchorLayout(QSize designClientSize) : design(designClientSize) {}

    // Places `widget` at `designBounds` now and keeps it anchored on every Apply.
    void Place(QWidget* widget, QRect designBounds, unsigned anchors);
    void Apply(QSize clientSize) const;

    QSize DesignClientSize() const { return design; }

private:
    struct Item {
        QWidget* widget;
        QRect bounds;
        unsigned anchors;
    };
    QSize design;
    std::vector<Item> items;
};
