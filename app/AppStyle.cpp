#include "app/AppStyle.h"

#include <QApplication>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>

namespace {

QPalette icebergPalette(const QStyle &fusion)
{
    QPalette p = fusion.standardPalette();
    const QColor window(0xE4, 0xEB, 0xF2);
    const QColor button(0xDD, 0xE6, 0xEF);
    const QColor base(0xFF, 0xFF, 0xFF);
    const QColor text(0x1E, 0x2B, 0x38);
    const QColor highlight(0x3A, 0x74, 0xB0);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0xF0, 0xF4, 0xF8));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE8));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Light, QColor(0xF7, 0xFA, 0xFC));
    p.setColor(QPalette::Midlight, QColor(0xEC, 0xF1, 0xF6));
    p.setColor(QPalette::Mid, QColor(0xA9, 0xB8, 0xC7));
    p.setColor(QPalette::Dark, QColor(0x8A, 0x9C, 0xAE)); // the MDI workspace
    p.setColor(QPalette::Shadow, QColor(0x4A, 0x58, 0x66));
    // A greyed field shows the window's colour, not the white of one that
    // takes typing; its text is grey as its caption's is.
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x8E, 0x99, 0xA4));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x8E, 0x99, 0xA4));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x8E, 0x99, 0xA4));
    // The colours are the style's own, not set over it: see IcebergStyle.
    p.setResolveMask(0);
    return p;
}

// Fusion with the program's colours as its own palette. Set on the
// application instead (QApplication::setPalette), they would count as the
// user's, and Qt then gives every new widget a palette copy of its own, with
// a cache key of its own; Fusion keeps the drawings of buttons, lists and
// headers in the pixmap cache under that key. Every window made and freed
// (the automatic download makes one at each tick) left its drawings there
// for good, some 70 kB a window. With the style's palette all widgets share
// one key, and a new window draws from what the earlier ones left.
class IcebergStyle : public QProxyStyle
{
public:
    explicit IcebergStyle(QStyle *fusion) : QProxyStyle(fusion), m_palette(icebergPalette(*fusion)) {}

    QPalette standardPalette() const override { return m_palette; }
    void polish(QPalette &palette) override { palette = m_palette; }
    using QProxyStyle::polish;

private:
    const QPalette m_palette;
};

} // namespace

bool applyIcebergStyle(QApplication &app)
{
    QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    if (!fusion) {
        qWarning("the style \"Iceberg Classico\" (Fusion) is not available; the default look is used");
        return false;
    }
    QApplication::setStyle(new IcebergStyle(fusion));
    return true;
}
