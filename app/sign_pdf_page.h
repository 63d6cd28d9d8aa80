#pragma once

#include "platform/toolkit/page.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;

namespace velmorin::components {
class SignatureController;
class SignaturePad;
} // namespace velmorin::components

namespace velmorin::toolkit {
class Button;
class ChoiceChip;
class Dropdown;
class Slider;
} // namespace velmorin::toolkit

namespace velmorin::app {

// The signing screen: one picked PDF, a signature drawn on the pad, the page (for two or more pages),
// one of four preset spots and the stamp's width; "Assinar e compartilhar" stamps the drawing with
// PdfTools::placeImage into a new file, shares it and then reports "PDF assinado!". The drawing, the
// spot and the width survive picks and signings; the source file is never changed.
class SignPdfPage : public toolkit::Page
{
    Q_OBJECT
public:
    explicit SignPdfPage(QWidget *parent = nullptr);
    ~SignPdfPage() override;

    // Shows the state: what depends on the pick, the chosen page, spot and width, and busy.
    void rebuild() override;

    // Lets the user pick one PDF and counts its pages; a failure is shown as "Erro ao abrir PDF: ...".
    QCoro::Task<> pickPdf();
    // Exports the drawing, stamps it on the chosen page, shares the result and reports it; failures
    // are shown as "Erro ao assinar: ...". With an empty pad only the guard's message is shown.
    QCoro::Task<> apply();

    // The state, as the screen shows it.
    const std::optional<QString> &pickedPath() const { return m_pickedPath; }
    const std::optional<QString> &fileName() const { return m_fileName; }
    qint64 pageCount() const { return m_pageCount; }
    qint64 chosenPage() const { return m_chosenPage; }
    double widthFraction() const { return m_widthFraction; }
    QString chosenSpotLabel() const;
    bool isBusy() const { return m_busy; }
    components::SignatureController *padController() const { return m_controller; }

private:
    void setBusy(bool busy);
    void fillPageList();

    components::SignatureController *m_controller;
    std::optional<QString> m_pickedPath;
    std::optional<QString> m_fileName;
    qint64 m_pageCount = 0;
    qint64 m_chosenPage = 1;
    double m_widthFraction = 0.38;
    int m_spot = 0; // index into the four constant spots
    bool m_busy = false;

    toolkit::Button *m_pickButton;
    QWidget *m_pickedSection;
    QLabel *m_header;
    QWidget *m_pageRow;
    toolkit::Dropdown *m_pageList;
    components::SignaturePad *m_pad;
    QList<toolkit::ChoiceChip *> m_chips;
    QLabel *m_sizeLine;
    toolkit::Slider *m_slider;
    toolkit::Button *m_applyButton;
    qint64 m_listedPages = -1;
};

} // namespace velmorin::app
