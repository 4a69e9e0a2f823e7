// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/Layout.h"

#include <QList>
#include <QWidget>

#include <functional>

class QTabBar;

namespace sealbook::platform {

class PageControl;

// A page of a PageControl. Its controls are placed inside it; only the active page is shown.
class TabSheet final : public QWidget {
    Q_OBJECT
public:
    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    // Whether the page's tab header is shown. The program can select a page without a header.
    void setTabVisible(bool visible);
    bool tabVisible() const { return m_tabVisible; }
    PageControl* pageControl() const;

    // OnShow: runs each time this page becomes the shown page.
    void setOnShow(std::function<void()> handler) { m_onShow = std::move(handler); }

private:
    friend class PageControl;
    TabSheet(const QString& caption, PageControl* owner);

    QString m_caption;
    bool m_tabVisible = true;
    std::function<void()> m_onShow;
};

// Pages with tab headers that can be hidden. The first page added is the active one. Hiding the
// header of the active page moves the selection to the next page with a visible header (wrapping
// round); hiding the last header leaves no page selected. Pages sit inside a 4-pixel frame,
// below the header row while any header is visible.
class PageControl final : public QWidget, public ContainerWithOwnLayout {
    Q_OBJECT
public:
    explicit PageControl(QWidget* parent);

    TabSheet* addPage(const QString& caption);
    QList<TabSheet*> pages() const { return m_pages; }
    int pageCount() const { return m_pages.size(); }

    TabSheet* activePage() const { return m_active; }
    int activePageIndex() const;
    // Selects page (nullptr: none) and runs its show handler when it becomes the shown page.
    void setActivePage(TabSheet* page);

    // Lays the pages out now (done by itself on resize).
    void layoutPages();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TabSheet;
    void layOutOwnChildren() override { layoutPages(); }
    void tabVisibilityChanged(TabSheet* page);
    void rebuildTabs();
    TabSheet* nextWithTab(TabSheet* from) const;

    QTabBar* m_tabs;
    QList<TabSheet*> m_pages;
    QList<TabSheet*> m_tabPages; // the pages behind the tab bar's tabs, in order
    TabSheet* m_active = nullptr;
    bool m_rebuilding = false;
};

} // namespace sealbook::platform
