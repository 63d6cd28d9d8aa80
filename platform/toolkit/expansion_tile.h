#pragma once

#include "toolkit_export.h"

#include <QWidget>

class QVBoxLayout;

namespace velmorin::toolkit {

class Icon;
class ListTile;

// A list tile that expands to show its children under it: a tap on the header (title, optional
// subtitle and leading widget, a chevron at the end) toggles between collapsed and expanded.
class VELMORIN_TOOLKIT_EXPORT ExpansionTile : public QWidget
{
    Q_OBJECT
public:
    explicit ExpansionTile(const QString &title, const QString &subtitle = {}, QWidget *parent = nullptr);

    ListTile *header() const { return m_header; }
    // The tile owns its children; they show only while expanded.
    void addChild(QWidget *child);
    QVBoxLayout *childrenLayout() const { return m_childrenLayout; }

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

signals:
    void expansionChanged(bool expanded);

private:
    ListTile *m_header;
    Icon *m_chevron;
    QWidget *m_children;
    QVBoxLayout *m_childrenLayout;
    bool m_expanded = false;
};

} // namespace velmorin::toolkit
