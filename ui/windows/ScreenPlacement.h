#pragma once

#include <QList>
#include <QRect>

class QWidget;

// Where the program puts the windows it places itself (the style panel, popover lists, sheets, menus):
// always inside the available area (the screen less panels and docks) of the screen they belong to.
namespace ScreenPlacement {

// `frame` moved, never resized, so that it lies inside `area`; a frame larger than the area keeps
// its top-left corner on the area's.
QRect keptInside(const QRect& frame, const QRect& area);

// Of `candidates` (places in order of preference), the one that has to move least to lie inside
// `area` (the first of equals, so the first that fits wins), kept inside it.
QRect bestInside(const QList<QRect>& candidates, const QRect& area);

// The available area of the screen that holds the centre of `anchor` (a rectangle in screen
// coordinates), else of `owner`'s screen, else of the primary screen; empty without any screen.
QRect availableAreaAround(const QRect& anchor, const QWidget* owner = nullptr);

// Where a drop-down of `size` opens from `control`: its top edge at the control's bottom, centred
// under it; above the control where the screen ends below; always on the control's screen.
QPoint dropDownOrigin(const QWidget* control, const QSize& size);

}  // namespace ScreenPlacement
