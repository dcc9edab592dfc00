#pragma once
// The electronic-copy text format in one place: the marker bytes a fiscal
// device embeds in the printed lines it keeps (Windows-1250 bytes, each one
// character), the attribute values of lines that exist only in the electronic
// copy, and ClearMarkers, which blanks markers for display.
//
// Every reader of e-copy text (the daily-report reader, the document search,
// the picture folding, the windows) takes its bytes from this table.

#include <QByteArray>
#include <QString>

// Attribute fields of lines that were kept in the electronic copy but never
// printed on paper. Nothing depends on which of the two is which.
inline constexpr char ON_ECOPY_ONLY_ATTR_W[] = "42000000";
inline constexpr char ON_ECOPY_ONLY_ATTR_S[] = "40000000";
// Width of the attribute field in front of every body line (from e-copy
// version 1.00.400 on, and always in the cache file).
inline constexpr int ECOPY_ATTR_LEN = 8;

// byte   character  blanked by ClearMarkers  meaning
inline constexpr char QDW_ECOPY_MARKER_IV_SUM_TAX = '\x85';       // …  yes  invoice tax total line
inline constexpr char QDW_ECOPY_MARKER_DOC_RCP_PHARMACY = '\x86'; // †  yes  start of a pharmacy receipt; near an invoice title: pharmacy invoice
inline constexpr char QDW_ECOPY_MARKER_PRINTOUT_CRC = '\x87';     // ‡  cuts the line  printout check line, end of a document
inline constexpr char QDW_ECOPY_MARKER_LP_LABEL = '\x8B';         // ‹  no   LP label
inline constexpr char QDW_ECOPY_MARKER_TAX = '\x91';              // ‘  yes  per-letter tax summary line
inline constexpr char QDW_ECOPY_MARKER_DISCOUNT = '\x93';         // “  yes  amount of a discount or surcharge follows
inline constexpr char QDW_ECOPY_MARKER_GRAPHIC = '\x94';          // ”  no   picture row
inline constexpr char QDW_ECOPY_MARKER_CONTENT_SIGN = '\x95';     // •  yes  content signature
inline constexpr char QDW_ECOPY_MARKER_PRICING = '\x99';          // ™  no   pricing
inline constexpr char QDW_ECOPY_MARKER_CONTENT_LIST = '\x9B';     // ›  yes  content list
inline constexpr char QDW_ECOPY_MARKER_RCP_ITEM_NAME = '\xA0';    // no-break space  yes  ends the item name
inline constexpr char QDW_ECOPY_MARKER_RCP_TIME = '\xA1';         // ˇ  yes  date/time line, the time after the marker
inline constexpr char QDW_ECOPY_MARKER_IV_DATE = '\xA2';          // ˘  no   invoice date
inline constexpr char QDW_ECOPY_MARKER_DOC_RCP = '\xA4';          // ¤  yes  start of a receipt or ticket
inline constexpr char QDW_ECOPY_MARKER_RCP_NO = '\xA6';           // ¦  yes  ends the document number on the time line
inline constexpr char QDW_ECOPY_MARKER_DOC_REP = '\xA7';          // §  yes  on the line before the first line of a report
inline constexpr char QDW_ECOPY_MARKER_RCP_ITEM_TAX_ID = '\xA8';  // ¨  yes  item value follows, tax letter ends the line
inline constexpr char QDW_ECOPY_MARKER_NIP_LINE = '\xA9';         // ©  yes  tax payer number line of the header
inline constexpr char QDW_ECOPY_MARKER_TEXT_OBJ = '\xAA';         // Ş  yes  text object
inline constexpr char QDW_ECOPY_MARKER_RCP_TITLE = '\xAB';        // «  yes  receipt title
inline constexpr char QDW_ECOPY_MARKER_SIGN = '\xAC';             // ¬  yes  stands after the hash text
inline constexpr char QDW_ECOPY_MARKER_DOC_IV = '\xAD';           // soft hyphen  no  start of an invoice
inline constexpr char QDW_ECOPY_MARKER_IV_NO = '\xAE';            // ®  no   invoice number
inline constexpr char QDW_ECOPY_MARKER_PRINTOUT_NO = '\xB0';      // °  yes  printout number line
inline constexpr char QDW_ECOPY_MARKER_REP_NETTO_SALE = '\xB1';   // ±  yes  net sale of a report
inline constexpr char QDW_ECOPY_MARKER_REP_RCP_COUNT = '\xB2';    // ˛  yes  receipt count of a report
inline constexpr char QDW_ECOPY_MARKER_RCP_SUM_TAX = '\xB4';      // ´  yes  tax total line
inline constexpr char QDW_ECOPY_MARKER_PRIVATE_STRING = '\xB6';   // ¶  yes  private text
inline constexpr char QDW_ECOPY_MARKER_RCP_SUM_VALUE = '\xB7';    // ·  yes  gross total line
inline constexpr char QDW_ECOPY_MARKER_RCP_DATE = '\xB8';         // ¸  yes  receipt date
inline constexpr char QDW_ECOPY_MARKER_UID = '\xBB';              // »  yes  unique number line (the number follows, the marker follows a blank)
inline constexpr char QDW_ECOPY_MARKER_TICKET = '\xBC';           // Ľ  yes  fifth line after a receipt start: a ticket
inline constexpr char QDW_ECOPY_MARKER_BARCODE = '\xBD';          // ˝  yes  bar code
inline constexpr char QDW_ECOPY_MARKER_GRAPHIC_LOGO = '\xBE';     // ľ  yes  logo picture
inline constexpr char QDW_ECOPY_MARKER_GRAPHIC_OBJ = '\xC0';      // Ŕ  no   picture object
inline constexpr char QDW_ECOPY_MARKER_SHA1_SIGN = '\xD4';        // Ô  no   before the e-copy check text of a daily report
inline constexpr char QDW_ECOPY_MARKER_TAX_IV = '\xD7';           // ×  no   invoice tax
inline constexpr char QDW_ECOPY_MARKER_GRAPHIC_IMAGE = '\xF7';    // ÷  yes  picture image
inline constexpr char QDW_ECOPY_MARKER_SPOOLER_END = '\xFF';      // ˙  no   end of the print spool
// Names that share a byte with another name.
inline constexpr char QDW_ECOPY_MARKER_IV_SUM_TAX_OLD = QDW_ECOPY_MARKER_TEXT_OBJ;    // invoice tax sum, older form
inline constexpr char QDW_ECOPY_MARKER_DOC_INVOICE_ = QDW_ECOPY_MARKER_DOC_IV;        // start of an invoice
inline constexpr char QDW_ECOPY_MARKER_PRINTOUT_FEED = QDW_ECOPY_MARKER_GRAPHIC_IMAGE; // paper feed

// Whether ClearMarkers turns the byte into a blank. The devices' own display
// routine compares without regard to letter case, so the case partners of some
// markers (Ş 0xAA, ľ 0xBE, Ö 0xD6, Ř 0xD8) are blanked too; no Polish letter is.
bool IsBlankedMarker(uchar b);

// The line with its markers blanked, same length. A line holding the printout
// check marker at its second character or later becomes all blanks (the check
// text is not shown); a line that begins with it keeps the marker.
QByteArray ClearMarkers(const QByteArray &aLine);
// The same on decoded text: a character is a marker when its Windows-1250 byte is.
QString ClearMarkers(const QString &aLine);
