// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/PageControl.h"

#include "platform/Application.h"
#include "platform/Layout.h"
#include "platform/detail/Dispatch.h"

#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

namespace sealbook::platform {

namespace {
// Keeps a row of tab headers and a stack of pages in step, with one page shown at a time. A click
// on a header, a call from the program and the hiding of the active page's header all end in
// setActivePage, which swaps the pages, refreshes the headers and then runs the page's show
// handler. The tab bar knows positions only, so rebuildTabs keeps m_tabPages parallel to it.
constexpr int kFrame = 4; // between the control's edge and its pages
}

TabSheet::TabSheet(const QString& caption, PageControl* owner)
    : QWidget(owner), m_caption(caption) {}

void TabSheet::setCaption(const QString& caption) {
    m_caption = caption;
    if (PageControl* owner = pageControl())
        owner->rebuildTabs();
}

void TabSheet::setTabVisible(bool visible) {
    if (m_tabVisible == visible)
        return;
    m_tabVisible = visible;
    if (PageControl* owner = pageControl())
        owner->tabVisibilityChanged(this);
}

PageControl* TabSheet::pageControl() const {
    return qobject_cast<PageControl*>(parentWidget());
}

PageControl::PageControl(QWidget* parent) : QWidget(parent), m_tabs(new QTabBar(this)) {
    m_tabs->setDrawBase(false);
    m_tabs->hide();
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // The bar also reports changes made by rebuildTabs, which must not select a page, and
        // reports -1 once it has no tabs.
        if (!m_rebuilding && index >= 0 && index < m_tabPages.size())
            detail::dispatchFromQt([this, index] { setActivePage(m_tabPages.at(index)); });
    });
}

TabSheet* PageControl::addPage(const QString& caption) {
    auto* page = new TabSheet(caption, this);
    m_pages.append(page);
    // The first page becomes active directly, so its show handler does not run here.
    if (m_active)
        page->hide();
    else
        m_active = page;
    rebuildTabs();
    layoutPages();
    return page;
}

int PageControl::activePageIndex() const {
    return m_active ? int(m_pages.indexOf(m_active)) : -1;
}

void PageControl::setActivePage(TabSheet* page) {
    if (page && !m_pages.contains(page))
        return;
    if (page == m_active)
        return;
    TabSheet* old = m_active;
    // Set before the headers are rebuilt, since rebuildTabs selects the tab of m_active.
    m_active = page;
    if (old)
        old->hide();
    if (page)
        page->show();
    rebuildTabs();
    // Last, so that the handler finds the new page and its header already in place.
    if (page)
        dispatch(page->m_onShow);
}

void PageControl::tabVisibilityChanged(TabSheet* page) {
    if (!page->tabVisible() && page == m_active) {
        rebuildTabs();
        setActivePage(nextWithTab(page));
    } else {
        rebuildTabs();
    }
    layoutPages();
}

TabSheet* PageControl::nextWithTab(TabSheet* from) const {
    const int start = int(m_pages.indexOf(from));
    // Starts after the page and wraps: with three pages and from at index 1, it tries 2, then 0,
    // and never from itself.
    for (int step = 1; step < m_pages.size(); ++step) {
        TabSheet* candidate = m_pages.at((start + step) % m_pages.size());
        if (candidate->tabVisible())
            return candidate;
    }
    return nullptr;
}

void PageControl::rebuildTabs() {
    m_rebuilding = true;
    m_tabPages.clear();
    for (TabSheet* page : m_pages)
        if (page->tabVisible())
            m_tabPages.append(page);
    // Tabs are reused by position: when B of A, B, C loses its header, the last tab goes and the
    // second is renamed C.
    while (m_tabs->count() > m_tabPages.size())
        m_tabs->removeTab(m_tabs->count() - 1);
    for (int i = 0; i < m_tabPages.size(); ++i) {
        if (i < m_tabs->count())
            m_tabs->setTabText(i, m_tabPages.at(i)->caption());
        else
            m_tabs->addTab(m_tabPages.at(i)->caption());
    }
    const int current = int(m_tabPages.indexOf(m_active));
    // An active page without a header leaves the bar's own current tab alone.
    if (current >= 0)
        m_tabs->setCurrentIndex(current);
    const bool wasShown = !m_tabs->isHidden();
    m_tabs->setVisible(!m_tabPages.isEmpty());
    m_rebuilding = false;
    // Pages move only when the header row appears or disappears.
    if (wasShown != !m_tabs->isHidden())
        layoutPages();
}

void PageControl::layoutPages() {
    int top = kFrame;
    if (!m_tabs->isHidden()) {
        const int tabHeight = m_tabs->sizeHint().height();
        m_tabs->setGeometry(2, 0, qMax(0, width() - 4), tabHeight);
        top += tabHeight;
    }
    // At 200 by 150 with headers 24 high, the pages get 192 by 118 at (4, 28).
    const QRect area(kFrame, top, qMax(0, width() - 2 * kFrame), qMax(0, height() - top - kFrame));
    for (TabSheet* page : m_pages) {
        if (page->geometry() != area)
            page->setGeometry(area);
        relayout(page);
    }
    update();
}

void PageControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPages();
}

void PageControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionTabWidgetFrame option;
    option.initFrom(this);
    // The frame starts 2 pixels above the lower edge of the headers, so the two join.
    const int top = m_tabs->isHidden() ? 0 : m_tabs->height() - 2;
    option.rect = QRect(0, top, width(), height() - top);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
}

} // namespace sealbook::platform
