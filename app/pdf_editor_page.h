#pragma once

#include "platform/toolkit/page.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace velmorin::components {
class PdfViewer;
}

namespace velmorin::toolkit {
class BottomBar;
class DraggableItem;
class FloatingActionButton;
class IconButton;
} // namespace velmorin::toolkit

namespace velmorin::app {

enum class EditorTool { none, text, draw, highlight };

// "EditorTool." and the value's name.
QString toText(EditorTool tool);

// The annotation editor: one PDF, by its path, in the page viewer, with text labels and image stamps
// placed over it and stamped by the save action onto page 1 of a new file, which is then shared.
// Pen and highlighter marks are drawn over the editing area only while their tool is chosen, and
// never saved. The source file is never changed.
//
// Labels and stamps are shown at fractions of the page's size (W × H) from the editing area's
// top-left corner, so they follow the window when it is resized, and stay there while the document
// scrolls under them; the save measures them against page 1 as the viewer shows it at that moment,
// and writes nothing while one of them lies wholly outside that page (it says how many, and how to
// bring them back over it).
class PdfEditorPage : public toolkit::Page
{
    Q_OBJECT
public:
    explicit PdfEditorPage(const QString &path, QWidget *parent = nullptr);
    ~PdfEditorPage() override;

    const QString &path() const { return m_path; }
    // "Editar: " and the file name, as the reader names it.
    static QString titleFor(const QString &path);

    void rebuild() override;

    // Asks for a text in a dialog and appends a label of it, trimmed, at the middle of the page size.
    QCoro::Task<> addTextAnnotation();
    // Picks one image from the gallery and appends a stamp of it at 0.4, 0.4.
    QCoro::Task<> addImage();
    // Stamps the labels and images onto page 1 of a new file and shares it; failures are shown as
    // "Erro ao salvar: ...". Refused, with the count, while a label or stamp lies wholly outside page
    // 1 as shown. Runs beside another save: each takes its records before its first wait.
    QCoro::Task<> saveEditedPdf();

    // The state, as the screen holds it (for tests and diagnostics).
    struct LabelState
    {
        QString text;
        QPointF fractions;
    };
    struct StampState
    {
        QString file;
        QPointF fractions;
    };
    EditorTool tool() const { return m_tool; }
    QList<LabelState> labels() const;
    QList<StampState> stamps() const;
    const QList<QList<QPointF>> &strokes() const { return m_strokes; }
    const QList<QPointF> &currentStroke() const { return m_currentStroke; }
    const QList<QList<QPointF>> &highlights() const { return m_highlights; }
    const QList<QPointF> &currentHighlight() const { return m_currentHighlight; }

    QWidget *editingArea() const { return m_area; }
    components::PdfViewer *viewer() const { return m_viewer; }

private:
    struct Annotation
    {
        virtual ~Annotation() = default;
    };
    struct TextAnnotation final : Annotation
    {
        TextAnnotation(QString text, double fx, double fy, QColor color)
            : text(std::move(text)), fx(fx), fy(fy), color(color)
        {
        }
        QString text;
        double fx;
        double fy;
        QColor color;
    };
    struct ImageAnnotation
    {
        QString file;
        double fx;
        double fy;
        double scale;
        QImage picture; // what the stamp shows, full size, shared by the stamps of one file (null: not an image)
    };

    void setTool(EditorTool tool);
    void eraseLast();
    void onPanStart(QPointF point);
    void onPanUpdate(QPointF point);
    void onPanEnd();
    void updateMarks(const QList<QPointF> &points);
    void dropLabel(toolkit::DraggableItem *item, QPointF globalTopLeft);
    void moveStamp(QWidget *stamp, QPointF delta);
    void placeItems();
    QSizeF windowSize() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

    QString m_path;
    EditorTool m_tool = EditorTool::none;
    std::vector<std::unique_ptr<Annotation>> m_annotations;
    QList<ImageAnnotation> m_images;
    QList<QList<QPointF>> m_strokes;
    QList<QPointF> m_currentStroke;
    QList<QList<QPointF>> m_highlights;
    QList<QPointF> m_currentHighlight;

    QWidget *m_area;
    components::PdfViewer *m_viewer;
    QWidget *m_drawingLayer;
    QList<toolkit::DraggableItem *> m_labelViews;
    QList<QWidget *> m_stampViews;
    toolkit::IconButton *m_textTool;
    toolkit::IconButton *m_drawTool;
    toolkit::IconButton *m_highlightTool;
    toolkit::FloatingActionButton *m_addButton;
};

} // namespace velmorin::app
