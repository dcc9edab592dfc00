/*
 * Compares prepared report items and lists the texts of a page. Equality looks only at the fields
 * the item's kind uses.
 */
#include "app/report/PreparedReport.h"

#include <QStringList>

namespace report {

bool ReportItem::operator==(const ReportItem &o) const
{
    // Two rules with different unused text fields compare equal.
    if (kind != o.kind || rect != o.rect)
        return false;
    switch (kind) {
    case ItemKind::Text:
        return text == o.text && font == o.font && align == o.align;
    case ItemKind::Picture:
        return picture == o.picture;
    case ItemKind::Rule:
        return rule == o.rule && lineWidth == o.lineWidth;
    }
    return false;
}

QStringList PreparedReport::pageTexts(int page) const
{
    QStringList r;
    // A page number out of range gives an empty list.
    if (page < 0 || page >= int(pages.size()))
        return r;
    for (const ReportItem &it : pages[size_t(page)].items)
        if (it.kind == ItemKind::Text)
            r << it.text;
    return r;
}

} // namespace report
