#pragma once
// Byte-string helpers of the fiscal printer driver: the reply tokenizer,
// Polish letters between the code pages printers have used over the years,
// hex conversions, optional line lists, tax-rate texts and the readable
// rendering of command bytes. Byte strings are code page 1250 unless said.

#include "foundation/Currency.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace SeqUtils {

// ---- Tokenizer ---------------------------------------------------------------

// strtok with a multi-byte separator that keeps empty pieces. Given a text
// (pstr not null) it starts on a copy of it; then it returns the part before
// the first `tok` and keeps the rest, or returns the whole rest when `tok` is
// not there. 'a;;b' at ';' gives 'a', '', 'b', then '' for ever.
// One state for the whole program: no other tokenizing may run between the
// fields of one reply (GUI thread only).
QByteArray StrToken(const QByteArray *pstr, const QByteArray &tok);

// ---- Decimal separator -------------------------------------------------------

// A decimal separator the printers would want replaced; none is set, so
// StrStdDP returns its text unchanged.
inline constexpr char StdDecimalSeparator = '\0';
QByteArray StrStdDP(const QByteArray &S);

// ---- Polish code pages -------------------------------------------------------

enum plchrType {
    plchrSystem,   // Windows-1250
    plchrMazovia,
    plchrLatin2,   // code page 852
    plchrMicrovex,
    plchrCyfromat,
    plchrDHN,
    plchrMac,      // Mac Central European
    plchrISO,      // ISO 8859-2
    plchrPolonica,
    plchrIEA,
    plchrInkaust,
    plchrCSK,
    plchrLogic,
    plchrISIS,
    plchrVentura,
    plchrElwro,
    plchrAmigaPL,
    plchrTeXPL,
    plchrCalamus,
    plchrATM,
};
inline constexpr int plchrCount = plchrATM + 1;

// The 18 Polish letters in the column order of PolCharCodes.
inline constexpr char16_t PolishLetters[18] = {
    0x0105, 0x0107, 0x0119, 0x0142, 0x0144, 0x00F3, 0x015B, 0x017A, 0x017C, // ą ć ę ł ń ó ś ź ż
    0x0104, 0x0106, 0x0118, 0x0141, 0x0143, 0x00D3, 0x015A, 0x0179, 0x017B, // Ą Ć Ę Ł Ń Ó Ś Ź Ż
};

// The code of each Polish letter in each encoding; one row per plchrType.
inline constexpr unsigned char PolCharCodes[plchrCount][18] = {
    //ą    ć     ę     ł     ń     ó     ś     ź     ż     Ą     Ć     Ę     Ł     Ń     Ó     Ś     Ź     Ż
    {0xB9, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0x9C, 0x9F, 0xBF, 0xA5, 0xC6, 0xCA, 0xA3, 0xD1, 0xD3, 0x8C, 0x8F, 0xAF}, // System
    {0x86, 0x8D, 0x91, 0x92, 0xA4, 0xA2, 0x9E, 0xA6, 0xA7, 0x8F, 0x95, 0x90, 0x9C, 0xA5, 0xA3, 0x98, 0xA0, 0xA1}, // Mazovia
    {0xA5, 0x86, 0xA9, 0x88, 0xE4, 0xA2, 0x98, 0xAB, 0xBE, 0xA4, 0x8F, 0xA8, 0x9D, 0xE3, 0xE0, 0x97, 0x8D, 0xBD}, // Latin2
    {0xA0, 0x9B, 0x82, 0x9F, 0xA4, 0xA2, 0x87, 0xA8, 0x91, 0x8F, 0x80, 0x90, 0x9C, 0xA5, 0x93, 0x98, 0x9D, 0x92}, // Microvex
    {0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x98, 0x97, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x88, 0x87}, // Cyfromat
    {0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x91, 0x90, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x88, 0x87}, // DHN
    {0x88, 0x8D, 0xAB, 0xB8, 0xC4, 0x97, 0xE6, 0x90, 0xFD, 0x84, 0x8C, 0xA2, 0xFC, 0xC1, 0xEE, 0xE5, 0x8F, 0xFB}, // Mac
    {0xB1, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0xB6, 0xBC, 0xBF, 0xA1, 0xC6, 0xCA, 0xA3, 0xD1, 0xD3, 0xA6, 0xAC, 0xAF}, // ISO
    {0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9}, // Polonica
    {0xA0, 0x9B, 0x82, 0x9F, 0xA4, 0xA2, 0x87, 0xA8, 0x91, 0x8F, 0x80, 0x90, 0x9C, 0xA5, 0x99, 0xEB, 0x9D, 0x92}, // IEA
    {0xE1, 0xE3, 0xE5, 0xEC, 0xEE, 0xEF, 0xF3, 0xF8, 0xFA, 0xC1, 0xC3, 0xC5, 0xCC, 0xCE, 0xCF, 0xD3, 0xD8, 0xDA}, // Inkaust
    {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA8, 0xA7, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x88, 0x87}, // CSK
    {0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x91, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88}, // Logic
    {0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88}, // ISIS
    {0x96, 0x94, 0xA4, 0xA7, 0x91, 0xA2, 0x84, 0x82, 0x87, 0x97, 0x99, 0xA5, 0xA6, 0x92, 0x8F, 0x8E, 0x90, 0x80}, // Ventura
    {0xE1, 0xE3, 0xE5, 0xEC, 0xEE, 0xEF, 0xF3, 0xFA, 0xF9, 0xC1, 0xC3, 0xC5, 0xCC, 0xCE, 0xCF, 0xD3, 0xDA, 0xD9}, // Elwro
    {0xE2, 0xEA, 0xEB, 0xEE, 0xEF, 0xF3, 0xF4, 0xFA, 0xFB, 0xC2, 0xCA, 0xCB, 0xCE, 0xCF, 0xD3, 0xD4, 0xDA, 0xDB}, // AmigaPL
    {0xA1, 0xA2, 0xA6, 0xAA, 0xAB, 0xF3, 0xB1, 0xB9, 0xBB, 0x81, 0x82, 0x86, 0x8A, 0x8B, 0xD3, 0x91, 0x99, 0x9B}, // TeXPL
    {0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9}, // Calamus
    {0xE4, 0xE7, 0xEB, 0xF0, 0xF1, 0xF3, 0xF6, 0xFA, 0xFC, 0xC4, 0xC7, 0xCB, 0xD0, 0xD1, 0xD3, 0xD6, 0xDA, 0xDC}, // ATM
};

// Each byte that is a Polish letter in FromChars becomes the same letter in
// ToChars (first matching column, one pass); every other byte stays.
// ConvertToOEM is accepted for the callers' sake and changes nothing: there
// is no OEM code page to go through here, and no caller sets it.
QByteArray StrConvertPLChars(const QByteArray &S, plchrType FromChars, plchrType ToChars, bool ConvertToOEM = false);

// ---- Hex ---------------------------------------------------------------------

inline constexpr char HexChars[] = "0123456789ABCDEF";

// '0'..'9', 'A'..'F' (any case) to 0..15; raises EConvertError
// "Invalid hex AnsiChar (#<code>)".
quint8 HexToByte(char Ch);
// 0..15 to '0'..'F'; raises EConvertError "Invalid ByteToHex conversion".
char ByteToHex(quint8 b);
// Hex digits, most significant first, in 32 bits (wrapping); '' gives 0.
// Raises EConvertError "Invalid hex AnsiString (<Hex>)".
qint32 HexToInt(const QByteArray &Hex);
// Two upper-case hex digits per byte: 'AB' gives '4142'.
QByteArray ByteStrToHex(const QByteArray &aByteStr);

// ---- Optional line lists -----------------------------------------------------
// Commands that send header, footer or payment lines take a list that may be
// missing (null).

int GetStringsCount(const QList<QString> *Strings);
// MaxCount -1: the list's count; else UseMaxCount ? MaxCount : min(count, MaxCount).
int GetUsedStringsCount(const QList<QString> *Strings, int MaxCount, bool UseMaxCount);
// Line Index in code page 1250, or Default when the list or the line is missing.
QByteArray GetString(int Index, const QList<QString> *Strings, const QByteArray &Default);

// ---- Values and tax rates ----------------------------------------------------

// The number at the start of a text with a unit after it ('2.500 szt' is
// 2.5), read with the regional separator after its first '.'; 0 when none.
Currency GetLeadingValue(const QByteArray &Str);

// A rate text as the printer wants it: one blank, 'Z' or 'ZW' (any case)
// mean tax-free and give PTUFree; blanks only (two or more) or nothing mean
// unused and give PTUUnused; anything else its trimmed upper-case form.
QByteArray GetTaxRateStr(const QByteArray &PTU, const QByteArray &PTUFree, const QByteArray &PTUUnused);
// Both texts read as numbers (first '.' taken as the regional separator) and
// equal; false when either does not read.
bool TaxRateIsFree(const QByteArray &PTU, const QByteArray &PTUFree);
bool TaxRateIsUnused(const QByteArray &PTU, const QByteArray &PTUUnused);

int GetCharCount(char Ch, const QByteArray &S);

// ---- Readable command bytes --------------------------------------------------

struct TControlChar
{
    unsigned char FChar;
    const char *FName;
};

// Control bytes by name, for debug and log output.
inline constexpr TControlChar ControlChars[22] = {
    {0x01, "<SOH>"}, {0x02, "<STX>"}, {0x03, "<ETX>"}, {0x04, "<EOT>"}, {0x05, "<ENQ>"}, {0x06, "<ACK>"},
    {0x07, "<BEL>"}, {0x08, "<BS>"},  {0x09, "<WCK>"}, {0x0A, "<LF>"},  {0x0C, "<FF>"},  {0x0D, "<CR>"},
    {0x0E, "<SO>"},  {0x10, "<DLE>"}, {0x11, "<DC1>"}, {0x13, "<DC3>"}, {0x14, "<DC4>"}, {0x15, "<NAK>"},
    {0x17, "<ETB>"}, {0x18, "<CAN>"}, {0x1B, "<ESC>"}, {0x1C, "<FS>"},
};

// Bytes 32..122 as they are, named control bytes by name, every other byte
// as "<#$XX>": 1B 50 31 gives '<ESC>P1', 00 gives '<#$00>'.
QByteArray DecodedSequence(const QByteArray &Text);

} // namespace SeqUtils
