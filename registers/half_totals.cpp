// Placeholder until the totals panel commands land.
#include "registerhalf.h"
namespace brelo {
void RegisterHalf::calculerClick() {}
void RegisterHalf::totalsResetClick() {}
void RegisterHalf::hiddenTotal(const QString &, const QString &, const QString &) {}
} // namespace brelo
