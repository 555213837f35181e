// Marks a text of a table for lupdate where it is written (as QT_TRANSLATE_NOOP does);
// the code that shows it translates it (Tr in translations/Tr.h, tr in the windows).
// Needs nothing, so that any layer's tables can be marked.
#pragma once

#ifndef DX_TR_NOOP
#define DX_TR_NOOP(context, text) text
#endif
