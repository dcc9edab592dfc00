#pragma once
// Decoding of the printer's information answers into the labelled Polish
// lines the driver's queries return: the status ("#s", "#u" and the
// question of ReadPrinterInfo), the documents counter ("50#s") and the
// additional cash information ("24#s"). Pure functions over the answer text
// between ESC 'P' and ESC '\', so the driver, the fuzz target and the tests
// share them; the driver shows the checksum box.
//
// Status answer:
//   code#X error;fiscal;transaction;correct;-;RAM resets;yy;mm;dd/ rate/ (n
//   letters) receipts/ total/ (n) [total Z/] cash/ unique number [checksum]
// Answer code "2" carries a checksum. The number of letters follows from the
// count of '/' (see statusLetters).

#include "printer/FMRecordReply.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

struct StatusReply
{
    QList<QString> lines;
    bool printerError = false; // the error field named an error (or was no number)
    FMReplyChecksum checksum;  // checked when the answer carries one
};

// cashInfo: the cash-information form (Param23, Macedonia as its query).
// errorText turns an error code into its message, empty for none.
StatusReply ParseStatusAnswer(const QByteArray &A, bool cashInfo, bool Param23, bool Macedonia,
                              const std::function<QByteArray(int)> &errorText);
// "50#s": the last document's number and the totalizers' flag.
StatusReply ParseDocumentsAnswer(const QByteArray &A);
// "24#s": fiscalisation date (joined by dateSeparator), record counts and
// the current receipt's value per rate.
StatusReply ParseAdditionalCashAnswer(const QByteArray &A, QChar dateSeparator);
