#pragma once
// The exception of a stored file whose labels or layout do not match what the
// reader expects (a read-out file header, a media list, a record file that is
// truncated or damaged). The message is "Wrong file format" unless the raiser
// gives a more precise one.

#include "foundation/Exceptions.h"

class EWrongFileFormat : public Exception
{
public:
    EWrongFileFormat() : Exception(QStringLiteral("Wrong file format")) {}
    using Exception::Exception;
};
