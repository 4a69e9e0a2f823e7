// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/Layout.h"

#include "platform/Application.h"

#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace sealbook::platform {

namespace {

// Keeps the aligned and anchored children of one container in place. It lives as a child of
// the container and watches the container's and the children's size events.
class LayoutManager final : public QObject {
public:
    // Keeps child widgets aligned or anchored to the edges of their parent. The free functions
    // find or create one manager per container; it holds an entry for each managed child and hears
    // of size changes through an event filter. A pass, apply(), places the aligned children and
    // then the anchored ones, and place() calls relayout() on each, so the pass goes down the
    // widget tree. While m_inLayout is set, the filter ignores the geometry changes the pass
    // itself makes.
    explicit LayoutManager(QWidget* container)
        : QObject(container), m_container(container), m_lastSize(container->size()) {
        setObjectName(QStringLiteral("sealbook_layout"));
        container->installEventFilter(this);
    }

    // The class has no Q_OBJECT, so findChild cannot tell it by type: the object name alone
    // identifies the manager, and no other direct child may bear it.
    static LayoutManager* of(const QWidget* container) {
        return container->findChild<LayoutManager*>(QStringLiteral("sealbook_layout"),
                                                    Qt::FindDirectChildrenOnly);
    }

    static LayoutManager* ensure(QWidget* container) {
        LayoutManager* manager = of(container);
        return manager ? manager : new LayoutManager(container);
    }

    void setAlign(QWidget* control, Align align) {
        apply();
        Entry& entry = entryFor(control);
        entry.align = align;
        entry.lastSet = control->geometry();
        apply();
    }

    Align alignOf(const QWidget* control) const {
        for (const Entry& entry : m_entries)
            if (entry.control == control)
                return entry.align;
        return Align::None;
    }

    void setAnchors(QWidget* control, Anchors anchors) {
        // Settles pending changes first, so that the geometry recorded below belongs to the
        // container's current size. No second pass is needed, as the control already stands at its
        // new reference.
        apply();
        Entry& entry = entryFor(control);
        entry.anchors = anchors;
        entry.reference = control->geometry();
        entry.referenceSize = m_container->size();
        entry.lastSet = entry.reference;
    }

    void apply() {
        if (m_inLayout)
            return;
        m_inLayout = true;
        m_entries.removeIf([](const Entry& entry) { return entry.control.isNull(); });
        placeAligned();
        placeAnchored();
        // Stored only after placeAnchored, which still needs the size of the previous pass.
        m_lastSize = m_container->size();
        m_inLayout = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_inLayout)
            return false;
        const QEvent::Type type = event->type();
        if (watched == m_container) {
            if (type == QEvent::Resize)
                apply();
            return false;
        }
        for (Entry& entry : m_entries) {
            if (entry.control != watched)
                continue;
            // A change of size or visibility alters the space left for the other aligned controls,
            // so all of them are placed again. A mere move of an aligned control starts no pass.
            if (entry.align != Align::None) {
                if (type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide ||
                    type == QEvent::HideToParent || type == QEvent::ShowToParent)
                    apply();
            } else if (type == QEvent::Move || type == QEvent::Resize) {
                // Moved or resized by the program: its distances to the edges are the new ones.
                entry.reference = entry.control->geometry();
                entry.referenceSize = m_container->size();
                // Marks this move as dealt with; otherwise placeAnchored would take it for a new
                // one and pair it with m_lastSize.
                entry.lastSet = entry.reference;
            }
            // apply() may have removed entries from the list, so the loop must not go on after it.
            break;
        }
        return false;
    }

private:
    // reference and referenceSize belong together: the control's geometry and the container size
    // it was measured in. Anchored positions are derived from this pair, so set both or neither.
    // lastSet is the geometry last given or seen, and a difference from it reveals a move by the
    // program.
    struct Entry {
        QPointer<QWidget> control;
        Align align = Align::None;
        Anchors anchors = Anchors(AnchorLeft | AnchorTop);
        QRect reference;
        QSize referenceSize;
        QRect lastSet;
    };

    // The result points into m_entries and must not be used once the list changes; setAlign is
    // done with it before its second apply(). New entries go to the end, and placeAligned hands
    // out space in list order.
    Entry& entryFor(QWidget* control) {
        for (Entry& entry : m_entries)
            if (entry.control == control)
                return entry;
        control->installEventFilter(this);
        Entry entry;
        entry.control = control;
        entry.reference = control->geometry();
        entry.referenceSize = m_container->size();
        entry.lastSet = entry.reference;
        m_entries.append(entry);
        return m_entries.last();
    }

    void place(Entry& entry, const QRect& target) {
        QRect rect = target;
        // Stretching can give a negative length: 80 wide in a space of 100, anchored to both
        // edges, becomes -10 when the space shrinks to 10.
        rect.setWidth(qMax(0, rect.width()));
        rect.setHeight(qMax(0, rect.height()));
        if (entry.control->geometry() != rect)
            entry.control->setGeometry(rect);
        entry.lastSet = rect;
        // Done even when the geometry is unchanged, so that a relayout() from above carries on
        // into this control's children.
        relayout(entry.control);
    }

    void placeAligned() {
        QRect area = m_container->contentsRect();
        for (Entry& entry : m_entries) {
            if (entry.align == Align::None || entry.align == Align::Client ||
                !isShown(entry.control))
                continue;
            const QRect now = entry.control->geometry();
            switch (entry.align) {
            case Align::Top:
                place(entry, QRect(area.left(), area.top(), area.width(), now.height()));
                area.setTop(area.top() + now.height());
                break;
            case Align::Bottom:
                // QRect::bottom() is top + height - 1, hence the + 1: in an area from 0 to 99 a
                // control 20 high goes to y = 80 and leaves 0 to 79.
                place(entry, QRect(area.left(), area.bottom() + 1 - now.height(), area.width(),
                                   now.height()));
                area.setBottom(area.bottom() - now.height());
                break;
            case Align::Left:
                place(entry, QRect(area.left(), area.top(), now.width(), area.height()));
                area.setLeft(area.left() + now.width());
                break;
            case Align::Right:
                place(entry, QRect(area.right() + 1 - now.width(), area.top(), now.width(),
                                   area.height()));
                area.setRight(area.right() - now.width());
                break;
            default:
                break;
            }
        }
        // Client controls wait for a second loop, since they get what the edge controls leave,
        // wherever they stand in the list. Several of them would share the same area.
        for (Entry& entry : m_entries)
            if (entry.align == Align::Client && isShown(entry.control))
                place(entry, area);
    }

    // Works out one axis, returning the position and writing the length. For position 10 and
    // length 30 in a space that grows from 100 to 140, both edges give 10 and 70, the high edge
    // alone 50 and 30, the low edge alone 10 and 30.
    static int along(int refPos, int refLength, int refSpace, int space, bool lowEdge,
                     bool highEdge, int* length) {
        const int delta = space - refSpace;
        *length = refLength;
        if (lowEdge && highEdge) {
            *length = refLength + delta;
            return refPos;
        }
        if (highEdge)
            return refPos + delta;
        if (lowEdge)
            return refPos;
        // Anchored to neither edge: the centre keeps its share of the space.
        if (refSpace <= 0)
            return refPos;
        // Twice the centre, so that half pixels are not lost; wide, so that the product does not
        // overflow. Position 10, length 30, space 100 to 140: 50 * 140 / 100 = 70, and (70 - 30) /
        // 2 = 20.
        const long long centre = 2LL * refPos + refLength;
        return int((centre * space / refSpace - refLength) / 2);
    }

    void placeAnchored() {
        const QSize size = m_container->size();
        // Each position comes from the reference, not from the previous result, so rounding does
        // not add up over many resizes.
        for (Entry& entry : m_entries) {
            if (entry.align != Align::None)
                continue;
            const QRect now = entry.control->geometry();
            // Qt holds back the move and resize events of a hidden widget until it is shown, so
            // the filter may not have seen this change.
            if (now != entry.lastSet) {
                // Moved by the program since the last pass, while the container still had the
                // size of that pass.
                entry.reference = now;
                entry.referenceSize = m_lastSize;
            }
            const QRect& ref = entry.reference;
            int width = 0;
            int height = 0;
            const int x = along(ref.x(), ref.width(), entry.referenceSize.width(), size.width(),
                                entry.anchors & AnchorLeft, entry.anchors & AnchorRight, &width);
            const int y = along(ref.y(), ref.height(), entry.referenceSize.height(), size.height(),
                                entry.anchors & AnchorTop, entry.anchors & AnchorBottom, &height);
            place(entry, QRect(x, y, width, height));
        }
    }

    QWidget* m_container;
    QList<Entry> m_entries;
    QSize m_lastSize;
    bool m_inLayout = false;
};

} // namespace

// Without a parent there is no container to hold a manager, so the call does nothing.
void setAlign(QWidget* control, Align align) {
    if (!control || !control->parentWidget())
        return;
    LayoutManager::ensure(control->parentWidget())->setAlign(control, align);
}

Align alignOf(const QWidget* control) {
    if (!control || !control->parentWidget())
        return Align::None;
    // Only looks the manager up: a query must not create one.
    const LayoutManager* manager = LayoutManager::of(control->parentWidget());
    return manager ? manager->alignOf(control) : Align::None;
}

void setAnchors(QWidget* control, Anchors anchors) {
    if (!control || !control->parentWidget())
        return;
    LayoutManager::ensure(control->parentWidget())->setAnchors(control, anchors);
}

void relayout(QWidget* container) {
    if (!container)
        return;
    // A cast across to an unrelated base: it succeeds only for widgets that also inherit
    // ContainerWithOwnLayout.
    if (auto* own = dynamic_cast<ContainerWithOwnLayout*>(container))
        own->layOutOwnChildren();
    if (LayoutManager* manager = LayoutManager::of(container))
        manager->apply();
}

} // namespace sealbook::platform
