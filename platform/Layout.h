// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFlags>

class QWidget;

namespace sealbook::platform {

// Aligned controls take their space from their parent's client area in the order they were
// aligned: the first bottom-aligned control sits at the very bottom, the next one above it, and
// a Client control fills what is left. Hidden controls take no space.
enum class Align { None, Top, Bottom, Left, Right, Client };
void setAlign(QWidget* control, Align align);
Align alignOf(const QWidget* control);

// A control that is not aligned keeps its distance to the parent's edges it is anchored to:
// anchored right it moves with the right edge, anchored left and right it stretches. The
// distances are those of the moment the control was anchored or last moved by the program.
enum Anchor { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };
Q_DECLARE_FLAGS(Anchors, Anchor)
void setAnchors(QWidget* control, Anchors anchors);

// A container that places some of its children itself (a form its menu and client area, a page
// control its pages): relayout() has it do so before the aligned and anchored children move.
class ContainerWithOwnLayout {
public:
    virtual void layOutOwnChildren() = 0;

protected:
    ContainerWithOwnLayout() = default;
    ~ContainerWithOwnLayout() = default;
    ContainerWithOwnLayout(const ContainerWithOwnLayout&) = default;
    ContainerWithOwnLayout& operator=(const ContainerWithOwnLayout&) = default;
};

// Applies alignment and anchors inside container now, and in every container below it. This
// happens by itself when a container is resized; call it after changing a hidden container.
void relayout(QWidget* container);

} // namespace sealbook::platform

Q_DECLARE_OPERATORS_FOR_FLAGS(sealbook::platform::Anchors)
