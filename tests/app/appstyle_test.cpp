// The program's look: its colours, and that windows made one after another
// draw with one palette (the style keeps its drawings in the pixmap cache
// under the palette's key: a key of each window's own would keep the
// drawings of every window ever made, one a tick of the automatic download).
#include "app/AppStyle.h"
#include "app/MainForm.h"
#include "app/PrinoutsForm.h"
#include "foundation/Config.h"
#include "support/HeadlessUi.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPalette>
#include <QSet>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class AppStyle : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(applyIcebergStyle(*qApp)); }
};

// The palette keys a window's widgets draw with, the window's own included.
QSet<qint64> paletteKeys(QWidget *w)
{
    QSet<qint64> keys{w->palette().cacheKey()};
    for (const QWidget *child : w->findChildren<QWidget *>())
        keys.insert(child->palette().cacheKey());
    return keys;
}

} // namespace

TEST_F(AppStyle, TheColoursOfTheLook)
{
    const QPalette p = QApplication::palette();
    const struct
    {
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        QRgb rgb;
    } cases[] = {
        {QPalette::Active, QPalette::Window, 0xE4EBF2},      {QPalette::Active, QPalette::Button, 0xDDE6EF},
        {QPalette::Active, QPalette::Base, 0xFFFFFF},        {QPalette::Active, QPalette::Text, 0x1E2B38},
        {QPalette::Active, QPalette::Highlight, 0x3A74B0},   {QPalette::Active, QPalette::Dark, 0x8A9CAE},
        {QPalette::Inactive, QPalette::Window, 0xE4EBF2},    {QPalette::Active, QPalette::ToolTipBase, 0xFFFFE8},
        {QPalette::Disabled, QPalette::Text, 0x8E99A4},      {QPalette::Disabled, QPalette::ButtonText, 0x8E99A4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(p.color(c.group, c.role).rgb() & 0xFFFFFF, c.rgb) << c.group << ' ' << c.role;
}

TEST_F(AppStyle, WindowsMadeOneAfterAnotherDrawWithTheApplicationsPalette)
{
    HeadlessUi ui;
    TConfig saved{TConfig::NoLoad{}};
    saved.CopyFrom(Config());
    Config().AutoDownload = false;
    Config().PortName = QStringLiteral("BRAK");
    {
        TZELKBMainForm main;
        main.show();
        const qint64 key = QApplication::palette().cacheKey();
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            auto *form = new TZELKBPrinoutsForm;
            QMdiSubWindow *sub = main.addChildWindow(form);
            form->grab(); // drawn, as a tick's window is
            EXPECT_EQ(paletteKeys(sub), QSet<qint64>{key});
            delete sub;
        }
    }
    Config().CopyFrom(saved);
}
