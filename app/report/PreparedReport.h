#pragma once
// A prepared report: the finished pages of a print job, each a list of
// placed items (a text in a box, a picture, a horizontal rule) in points from
// the paper's top-left corner. The printer, the PDF writer, the preview, the
// exports and the saved-preview file all take their pages from here, so what
// is printed, exported and saved is what the preview shows.

#include "app/report/ReportTemplate.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

namespace report {

enum class ItemKind { Text, Picture, Rule };
enum class RuleStyle { Solid, Dotted, Dashed };
enum class TextAlign { Left, Right, Center };

struct ReportItem
{
    ItemKind kind = ItemKind::Text;
    // Text and picture: the box. Rule: from the top-left to the top-right corner.
    QRectF rect;
    // Text
    QString text;
    ReportFont font;
    TextAlign align = TextAlign::Left;
    // Picture, drawn scaled into rect.
    QImage picture;
    // Rule
    RuleStyle rule = RuleStyle::Solid;
    qreal lineWidth = px(1);

    bool operator==(const ReportItem &o) const;
};

struct PreparedPage
{
    QSizeF size; // the paper
    std::vector<ReportItem> items;

    bool operator==(const PreparedPage &o) const = default;
};

struct PreparedReport
{
    QString title; // of the document (PDF properties, window captions)
    std::vector<PreparedPage> pages;

    bool operator==(const PreparedReport &o) const = default;

    // The texts of a page in the order they were placed (tests, exports).
    QStringList pageTexts(int page) const;
};

} // namespace report
