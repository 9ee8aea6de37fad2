// The file selector over the document directory.
#pragma once

#include "documents/listing.h"  // the listing and FileListStale

void SelectDocument();
