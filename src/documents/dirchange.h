// The drive and path change, and the help document.
#pragma once

void ChangeDocumentDir();
void ShowHelp();
