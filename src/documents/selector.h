// The file selector over the document directory.
#pragma once

void SelectDocument();
