#pragma once

// Shared pieces of the annotation editor's tests: the editor in a window of a given content size,
// the text dialog answered, labels and stamps dragged with the mouse, small images.

#include "tests/app/image_sign_screens/screen_fixture.h"

#include "app/pdf_editor_page.h"
#include "platform/components/pdf_viewer/pdf_viewer.h"
#include "platform/toolkit/button.h"
#include "platform/toolkit/dialog.h"
#include "platform/toolkit/draggable_item.h"
#include "platform/toolkit/text_field.h"

#include <QCoroTask>

#include <QImage>
#include <QPdfView>
#include <QScrollBar>

namespace QTest {
template<>
inline char *toString<velmorin::app::EditorTool>(const velmorin::app::EditorTool &tool)
{
    return qstrdup(qPrintable(velmorin::app::toText(tool)));
}
} // namespace QTest

namespace fixture {

// The editor above a home page, its window content resized to size.
class EditorWindow
{
public:
    EditorWindow(const QString &pdf, QSize size)
        : m_page(new velmorin::app::PdfEditorPage(pdf))
        , m_window(m_page)
    {
        m_window.app()->resize(size);
        QTRY_COMPARE(m_page->size(), size);
    }
    velmorin::app::PdfEditorPage *page() const { return m_page; }
    ScreenWindow &window() { return m_window; }
    QWidget *area() const { return m_page->editingArea(); }

    QList<velmorin::toolkit::DraggableItem *> labelViews() const
    {
        return area()->findChildren<velmorin::toolkit::DraggableItem *>(QStringLiteral("textLabel"),
                                                                         Qt::FindDirectChildrenOnly);
    }
    QList<QWidget *> stampViews() const
    {
        return area()->findChildren<QWidget *>(QStringLiteral("imageStamp"), Qt::FindDirectChildrenOnly);
    }
    // Where a widget of the editing area is shown, from the area's top-left corner.
    QPoint inArea(const QWidget *widget) const { return widget->mapTo(area(), QPoint(0, 0)); }

    // Runs the add button's action and answers its dialog: the text typed and "Adicionar" pressed,
    // or, for nullopt, "Cancelar".
    void addLabel(const std::optional<QString> &text)
    {
        auto adding = m_page->addTextAnnotation();
        const auto dialogs = velmorin::toolkit::Dialog::openDialogs(m_page);
        QCOMPARE(dialogs.size(), 1);
        auto *dialog = dialogs.first();
        if (text) {
            auto *field = qobject_cast<velmorin::toolkit::TextField *>(dialog->content());
            QVERIFY(field);
            field->setText(*text);
            QTest::mouseClick(dialog->actionButton(1), Qt::LeftButton);
        } else {
            QTest::mouseClick(dialog->actionButton(0), Qt::LeftButton);
        }
        QCoro::waitFor(std::move(adding));
    }

    // Drags a label by delta with the mouse; returns the copy's top-left corner in the editing
    // area at the moment of release.
    QPoint dragLabel(velmorin::toolkit::DraggableItem *item, QPoint grab, QPoint delta)
    {
        QTest::mousePress(item, Qt::LeftButton, Qt::NoModifier, grab);
        const int steps = 4;
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(item, grab + delta * i / steps);
        QWidget *copy = item->dragCopy();
        if (!copy)
            return QPoint(-100000, -100000);
        const QPoint corner = area()->mapFromGlobal(copy->mapToGlobal(QPoint(0, 0)));
        QTest::mouseRelease(item, Qt::LeftButton, Qt::NoModifier, grab + delta);
        return corner;
    }

    // Moves a stamp with the mouse pressed on it at grab by delta, in a few steps.
    void dragStamp(QWidget *stamp, QPoint grab, QPoint delta)
    {
        const QPoint start = stamp->mapToGlobal(grab);
        QTest::mousePress(stamp, Qt::LeftButton, Qt::NoModifier, grab);
        const int steps = 4;
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(stamp, stamp->mapFromGlobal(start + delta * i / steps));
        QTest::mouseRelease(stamp, Qt::LeftButton, Qt::NoModifier, stamp->mapFromGlobal(start + delta));
    }

private:
    velmorin::app::PdfEditorPage *m_page;
    ScreenWindow m_window;
};

// A PNG of one solid colour.
inline QString writeSolidPng(const QString &path, QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image.save(path, "PNG") ? path : QString();
}

} // namespace fixture
