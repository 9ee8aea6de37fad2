// The file selector over the document directory.
#pragma once

void SelectDocument();

// The listing must be built again before it is shown (at start, after the
// drive and path change, after a directory was taken in the selector).
extern bool FileListStale;
