#pragma once
// The failures of the disc layers (platform/DiscImage, platform/DiscBurner):
// the text says what failed, with the library's own words where it gave any.

#include "platform/PlatformError.h"

class DiscError : public PlatformError
{
public:
    using PlatformError::PlatformError;
};

// Starts libburn and libisofs once for the whole run (both layers call it;
// safe from any thread). Their messages are queued, never printed: the
// layers fetch the last one for their error texts. Raises DiscError when a
// library cannot start.
void initDiscLibraries();
