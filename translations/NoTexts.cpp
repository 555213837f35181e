// The English table for builds without Qt (no lupdate, no .ts reader): every text is
// shown in its Czech source.
#include "Tr.h"

namespace dx {

TrTable EnglishTexts() {
    return {nullptr, 0};
}

} // namespace dx
