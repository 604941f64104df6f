#include "AnchorLayout.h"

#include <QWidget>

#include <algorithm>

namespace {

// One axis: where a control starts and how long it is, for a window grown by `delta` pixels.
// A control anchored to neither side keeps its place relative to the middle.
void Follow(int& start, int& length, bool nearSide, bool farSide, int delta) {
    if (nearSide && farSide) {
        length = std::max(0, length + delta);
    } else if (farSide) {
        start += delta;
    } else if (!nearSide) {
        start += delta / 2;
    }
}

} // namespace

void AnchorLayout::Place(QWidget* widget, QRect designBounds, unsigned anchors) {
    items.push_back({widget, designBounds, anchors});
    widget->setGeometry(designBounds);
}

void AnchorLayout::Apply(QSize clientSize) const {
    const int dx = clientSize.width() - design.width();
    const int dy = clientSize.height() - design.height();
    for (const Item& item : items) {
        int x = item.bounds.x();
        int width = item.bounds.width();
        int y = item.bounds.y();
        int height = item.bounds.height();
        Follow(x, width, item.anchors & Left, item.anchors & Right, dx);
        Follow(y, height, item.anchors & Top, item.anchors & Bottom, dy);
        item.widget->setGeometry(x, y, width, height);
    }
}
