#pragma once

#include "widgets/mouse_widget.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

// One entry of the catalogue: {icon path, title, description}.
using CatalogueEntry = QStringList;
struct CatalogueGroup
{
    QString caption;
    QList<CatalogueEntry> entries;
};

// The 22 step kinds in six groups; an entry's position over all groups is its kind.
QList<CatalogueGroup> buildActionCatalogue();

// One catalogue entry: icon and title, a help icon whose tool tip describes the kind, and
// "添加", which the editor connects.
class MacroItem : public QWidget
{
    Q_OBJECT
public:
    MacroItem(
        const QString &iconPath, const QString &title, const QString &description, QWidget *parent = nullptr);

    QString title() const { return m_title; }

    int index = 0; // the entry's kind
    QPushButton addButton;
    QPushButton helpButton;
    QPushButton titleButton;

private:
    QString m_title;
};

// A group header: pressing it shows or hides the group's entries.
class MacroTitleItem : public MyWidget
{
    Q_OBJECT
public:
    MacroTitleItem(const QString &caption, QWidget *body, QWidget *parent = nullptr);

    void toggle();
    void expand();
    void collapse();
    QWidget *body() const { return m_body; }

    QLabel captionLabel;
    QLabel arrowLabel;

private:
    QWidget *m_body;
};
