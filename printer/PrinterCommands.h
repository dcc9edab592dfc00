#pragma once
// The command codes and answer markers of the printer commands no window of
// the program calls: programming and port queues, information queries,
// sale, receipt and cash, pharmacy and printer reports. The driver
// (FPrinterProgramming.cpp ... FPrinterReports.cpp) and the printer emulator
// of the tests both read them from here.

namespace PrinterCommands {

// ---- programming and port queues ----------------------------------------------
inline constexpr char DateAndTime[] = "$c";     // Y;M;D;h;m;00$c
inline constexpr char DateAndTimeSeconds[] = "00";
inline constexpr char TaxRates[] = "$p";
inline constexpr char Header[] = "$f";          // 0$f <lines> 0xFF
inline constexpr char HeaderMode[] = "0";
inline constexpr char ReadHeaderCmd[] = "^u";
inline constexpr char AnsHeader[] = "U";
inline constexpr char NIP[] = "$n";
inline constexpr char Denomination[] = "$z";
inline constexpr char UniqueID[] = "$$";
inline constexpr char ExchangeRate[] = "&c";
inline constexpr char Queue[] = "^x";
// The first number of a queue command: what it does.
inline constexpr char QueueClear[] = "0";
inline constexpr char QueueSize[] = "1";
inline constexpr char QueueRead[] = "2";
inline constexpr char QueueWrite[] = "3";
inline constexpr char QueueReadFrom[] = "1";    // 2;port;1^x
inline constexpr char QueueWriteTo[] = "2";     // 3;port;2^x
inline constexpr int QueueReplyMax = 1024;
// Free and unused tax rates, and those of the PosNet form of SetPTU2.
inline constexpr char RateFree[] = "98.99";
inline constexpr char RateUnused[] = "99.99";
inline constexpr char RateFreePosNet[] = "100";
inline constexpr char RateUnusedPosNet[] = "101";
// The longest "^u" answer a printer sends: a header of at most 10 lines of 56
// characters with their CRs, the answer code and checksum, the frame, and
// room to spare. The answer is read byte by byte; this bounds that loop.
inline constexpr int HeaderReplyMax = 1024;

// ---- information queries ------------------------------------------------------
inline constexpr char CashInfoVestrak[] = "#u";
inline constexpr char CashInfo[] = "#s";
inline constexpr char CashInfo22[] = "22#s";
inline constexpr char CashInfo23[] = "23#s";
inline constexpr char DocumentsInfo[] = "50#s";
inline constexpr char AdditionalCashInfo[] = "24#s";
inline constexpr char ReadClock[] = "#c";
inline constexpr char AnsClock[] = "#C";
inline constexpr char SalePossibilityCmd[] = "$g";
inline constexpr char AnsSalePossibility[] = "$G";
inline constexpr char ReadExchangeRateCmd[] = "&m";
inline constexpr char AnsExchangeRate[] = "#M";
inline constexpr char EFTAuthorization[] = "&a";
inline constexpr char AnsEFTAuthorization[] = "#A";
inline constexpr char ReceiptValue[] = "&r";
inline constexpr char AnsReceiptValue[] = "#R";
inline constexpr char Test[] = "$t";
inline constexpr char AnsTest[] = "#T";
inline constexpr char Database[] = "#b";
inline constexpr char AnsStatusStart[] = "X";     // the status fields follow it
inline constexpr char StatusWithChecksum[] = "2"; // answer code of a status with a checksum
inline constexpr char DocumentsWithChecksum[] = "50";
inline constexpr int InfoReplyMax = 1024;
inline constexpr int AdditionalInfoReplyMax = 512;
inline constexpr int ShortInfoReplyMax = 256;
inline constexpr int CenturyPivot = 50;           // two-digit years below it are 20xx
inline constexpr char ENQStopBit = 0x04;          // Diagnose: bit 2 of the ENQ status ends it

// ---- sale, receipt and cash ---------------------------------------------------
inline constexpr int HdrStringsMaxCount = 3;
inline constexpr int FtrStringsMaxCount = 3;
inline constexpr int DepInsMaxCount = 30;
inline constexpr int DepOutsMaxCount = 30;
inline constexpr int PaymentsMaxCount = 32;
inline constexpr char NotFiscalPrintMode[] = "#a";
inline constexpr char ReceiptOpenCmd[] = "$h";
inline constexpr char ReceiptLineCmd[] = "$l";
inline constexpr char ReceiptLinePlu[] = "^l";
inline constexpr char Deposit[] = "$d";
inline constexpr char DepositInInc[] = "6";
inline constexpr char DepositInDec[] = "7";
inline constexpr char DepositOutInc[] = "10";
inline constexpr char DepositOutDec[] = "11";
inline constexpr char ReceiptEnd[] = "$e";
inline constexpr char ReceiptClose2Cmd[] = "$x";
inline constexpr char Payment[] = "$b";
inline constexpr char ReceiptClose3Cmd[] = "$y";
inline constexpr char CardSale[] = "#g";
inline constexpr char CardReturn[] = "#h";
inline constexpr char DisplayCmd[] = "$d";
inline constexpr char FeedCmd[] = "#l";
inline constexpr char CashIn[] = "#i";
inline constexpr char CashOut[] = "#d";
inline constexpr char CashLevel[] = "#t";
inline constexpr char LoginCmd[] = "#p";
inline constexpr char LogoutCmd[] = "#q";
inline constexpr char DepositReturnCmd[] = "#w";
inline constexpr char CashReturnCmd[] = "#z";
inline constexpr char CashReportCmd[] = "#j";
inline constexpr int DefaultPackagingLine = 6;

// ---- pharmacy -------------------------------------------------------------------
inline constexpr char PharmReceiptLineCmd[] = "$a";
inline constexpr char PharmReceiptLinePlu[] = "^a";
inline constexpr char PharmReceiptOpenCmd[] = "$s";
inline constexpr char DrugValuation[] = "*w";
inline constexpr char ValuationCancel[] = "*c";
inline constexpr char ValuationsErase[] = "*a";
inline constexpr char Order[] = "*k";
inline constexpr char PrescriptionPosNet[] = "*x";
inline constexpr char Prescription[] = "@r";
inline constexpr char Compounded0[] = "@l";
inline constexpr char Compounded1[] = "*y";
inline constexpr char Compounded2[] = "*n";
inline constexpr char ActionDescription[] = "*t";
inline constexpr char DescriptionErase[] = "*z";
inline constexpr char AdditionalPort[] = "#y";
inline constexpr char PharmCashReportCmd[] = "*r";

// ---- printer reports --------------------------------------------------------------
inline constexpr char Shift1[] = "#k";
inline constexpr char Shift2[] = "#f";
inline constexpr char Shift3[] = "#m";
inline constexpr char Periodical[] = "#o";
inline constexpr char Daily[] = "#r";
inline constexpr char EndFiscal[] = "1@a";
inline constexpr char Descriptors[] = "1@d";
inline constexpr char Accounting[] = "@b";
inline constexpr char Monthly[] = "@y";
inline constexpr int ShiftCardsMax = 8;
inline constexpr int ShiftChequesMax = 4;
inline constexpr int ShiftVouchersMax = 4;
inline constexpr int Shift3ListMax = 222;

} // namespace PrinterCommands
