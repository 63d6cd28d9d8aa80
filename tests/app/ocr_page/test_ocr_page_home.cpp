// The home screen's tile "OCR (texto)" opens the text recognition screen, and going back closes it.
#include "app/main.h"
#include "app/ocr_page.h"

#include "platform/toolkit/app.h"
#include "platform/toolkit/navigator.h"
#include "platform/toolkit/top_bar.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace velmorin;

class TestOcrPageHome : public QObject
{
    Q_OBJECT

private slots:
    void tileOpensTheScreen()
    {
        toolkit::Navigator::setDefaultTransitionDuration(0);
        std::unique_ptr<toolkit::App> root(app::VelmorinPDF(std::nullopt).build());
        root->resize(800, 600);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));

        QAbstractButton *tile = nullptr;
        for (QAbstractButton *button : root->findChildren<QAbstractButton *>(u"toolCard"_s)) {
            if (button->text() == u"OCR (texto)"_s)
                tile = button;
        }
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        toolkit::Navigator *navigator = root->navigator();
        QTRY_COMPARE(navigator->depth(), 2);
        QPointer<app::OcrPage> screen = qobject_cast<app::OcrPage *>(navigator->top());
        QVERIFY(screen);
        QCOMPARE(qobject_cast<toolkit::TopBar *>(screen->topBar())->title(), u"OCR — Extrair texto"_s);
        QVERIFY(!screen->isBusy());

        // Back to the home screen: the screen goes, its recogniser is closed without waiting for
        // the model that is still loading.
        QVERIFY(screen->pop());
        QCOMPARE(navigator->depth(), 1);
        QTRY_VERIFY(!screen);
    }
};

QTEST_MAIN(TestOcrPageHome)
#include "test_ocr_page_home.moc"
