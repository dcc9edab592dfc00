#include "app/AppStyle.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

bool applyIcebergStyle(QApplication &app)
{
    QStyle *style = QStyleFactory::create(QStringLiteral("Fusion"));
    if (!style) {
        qWarning("the style \"Iceberg Classico\" (Fusion) is not available; the default look is used");
        return false;
    }
    QApplication::setStyle(style);

    QPalette p = style->standardPalette();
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
    QApplication::setPalette(p);
    return true;
}
