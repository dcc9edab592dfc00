#include "foundation/Logger.h"

#include "foundation/CodePage.h"

// The file side comes with the settings; until then the log stays off.

struct TLogger::File
{
};

TLogger::TLogger() = default;
TLogger::~TLogger() { Stop(); }
void TLogger::Start() {}
void TLogger::Stop() {}
bool TLogger::isActive() const { return m_file != nullptr; }
void TLogger::Log(const QByteArray &, const QByteArray &) {}
void TLogger::Log(const QString &aLabel, const QString &aText) { Log(toCp1250(aLabel), toCp1250(aText)); }

TLogger &Logger()
{
    static TLogger logger;
    return logger;
}

QByteArray StrDecoded(const QByteArray &Str)
{
    static const char *const names[32] = {
        "<NUL>", "<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>", "<BEL>",
        "<BS>",  "<WCK>", "<LF>",  "<VT>",  "<FF>",  "<CR>",  "<SO>",  "<SI>",
        "<DLE>", "<DC1>", "<DC2>", "<DC3>", "<DC4>", "<NAK>", "<SYN>", "<ETB>",
        "<CAN>", "<EM>",  "<SUB>", "<ESC>", "<FS>",  "<GS>",  "<RS>",  "<US>"};
    QByteArray out;
    out.reserve(Str.size() * 2);
    for (char ch : Str) {
        const uchar b = uchar(ch);
        if (b >= 32 && b < 123)
            out += char(b);
        else if (b < 32)
            out += names[b];
        else
            out += "<#$" + QByteArray::number(b, 16).toUpper().rightJustified(2, '0') + '>';
    }
    return out;
}
