// The dictionary dialog (F5, and ^N in the viewer): the name of the
// dictionary of the next conversion, and the directory where it is found.
#pragma once

void ChooseDictionary();
