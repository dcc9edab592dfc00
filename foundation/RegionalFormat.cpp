/*
 * Hands out the one RegionalFormat object, created with its defaults on first use.
 */
#include "foundation/RegionalFormat.h"

RegionalFormat &RegionalFormat::current()
{
    static RegionalFormat f;
    return f;
}
