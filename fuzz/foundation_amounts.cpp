// Amount, date and number readers over arbitrary text: the Try forms must
// never raise, the plain forms may raise only their documented errors, and
// nothing may read outside its input.
#include "foundation/Common.h"
#include "foundation/KYXStrUtils.h"
#include "foundation/RegionalFormat.h"
#include "foundation/SeqUtils.h"
#include "foundation/Version.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Aborts on a broken expectation, so that the fuzzer records the input as a crash.
void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Runs f and swallows only Exception and what derives from it; any other throw escapes and ends
// the run.
template<class F>
void mayRaise(F f)
{
    try {
        f();
    } catch (const Exception &) {
        // EConvertError, EVersionConversionError and the plain errors all derive from it.
    }
}

void readText(const QString &t)
{
    Currency v;
    for (const bool remove : {false, true}) {
        // Round trip: a currency taken from the end of the text, written out and read back, must
        // equal the value rounded to two places.
        if (TryGetLastCurr(t, &v, remove))
            check(MyStrToCurr(MyCurrToStr(v)) == v.rounded(2));
        TryGetFirstCurr(t, &v, remove);
    }
    TryExtractQuantity(t, &v);
    TryExtractTotal(t, &v);
    MyStrToCurrDef(t, Currency());
    GetLastCurrDef(t, Currency());
    GetFirstCurrDef(t, Currency());
    CompareCurrency(t, Currency());
    // Dropping separators may only shorten the text.
    check(StringWithoutThousandSeparators(t, QLatin1Char(' ')).size() <= t.size());

    MyStrToDate(t, 0);
    MyStrToDateTime(t, 0);
    MyStrToDateTimeDef(t, 0);
    FullStrToDateTime(t, 0);
    FullStrToDateTimeDef(t, 0);
    RuvikStrToDateTimeDef(t, 0);

    mayRaise([&] { MyStrToCurr(t); });
    mayRaise([&] { GetLastCurr(t); });
    mayRaise([&] { GetFirstCurr(t); });
    mayRaise([&] { ExtractQuantity(t); });
    mayRaise([&] { MyStrToTime(t); });
    mayRaise([&] { TVersion{t}; });
    mayRaise([&] { KYXStrUtils::HexToInt(t, true); });

    GetLastInt(t);
    ParseFromCenter(t, QLatin1Char(':'), QLatin1Char(' '));
    CopyLine(t, t.left(2), t.right(1));
    ClearNoText(t);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // Every reader runs under both decimal separators; the scoped object keeps the format in force
    // for this pass.
    for (const char sep : {',', '.'}) {
        RegionalFormat f;
        f.decimalSeparator = QLatin1Char(sep);
        ScopedRegionalFormat scoped(f);
        // The same bytes are read through two text decodings, so byte-level and character-level
        // oddities both reach the readers.
        readText(fromCp1250(bytes));
        readText(QString::fromUtf8(bytes));
        SeqUtils::GetLeadingValue(bytes);
        SeqUtils::TaxRateIsFree(bytes, "101.00");
    }
    IsTotalEmpty(bytes);
    mayRaise([&] {
        const QByteArray shortForm = ConvertUniqueNo(bytes);
        // Unless it raised, the short form is exactly ten bytes for any input of three bytes or
        // more.
        check(shortForm.size() == 10 || bytes.size() < 3);
    });
    mayRaise([&] { DecodeUniqueNo(bytes); });
    mayRaise([&] { SeqUtils::HexToInt(bytes); });
    SeqUtils::DecodedSequence(bytes);
    // Converting between the two character tables must keep one output byte per input byte.
    check(SeqUtils::StrConvertPLChars(bytes, SeqUtils::plchrSystem, SeqUtils::plchrMazovia).size() == bytes.size());
    return 0;
}
